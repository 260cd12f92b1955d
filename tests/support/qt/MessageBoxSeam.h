/*
 * Swaps in a message box handler that appends the kind and text of each box to a list, which tests
 * read through shown() or texts(). The destructor puts back the handler found at construction, so
 * nested objects must end in reverse order of creation.
 */
#pragma once

#include "app/MessageBox.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vindora::test {

// Answers the window's message boxes while it lives: records each one instead of opening a
// modal box.
class MessageBoxSeam {
public:
    struct Shown {
        app::MessageBoxKind kind;
        QString text;
    };

    MessageBoxSeam() {
        m_previous = app::MessageBox::setHandler(
            [this](QWidget*, app::MessageBoxKind kind, const QString& text) {
                m_shown.push_back({kind, text});
            });
    }
    ~MessageBoxSeam() { app::MessageBox::setHandler(std::move(m_previous)); }
    // The installed handler captures this, so the object must stay where it was built.
    MessageBoxSeam(const MessageBoxSeam&) = delete;
    MessageBoxSeam& operator=(const MessageBoxSeam&) = delete;

    const std::vector<Shown>& shown() const { return m_shown; }
    QStringList texts() const {
        QStringList t;
        for (const Shown& s : m_shown) {
            t << s.text;
        }
        return t;
    }
    void clear() { m_shown.clear(); }

private:
    app::MessageBox::Handler m_previous;
    std::vector<Shown> m_shown;
};

} // namespace vindora::test
