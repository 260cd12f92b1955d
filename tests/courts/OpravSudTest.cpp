/*
 * Runs the court renaming on a small case database and checks the courts, the log lines and what
 * happens when the update is refused. The fixture holds four cases: two name one court in
 * different letter case, one names another court and one has none. Each test calls opravSud on the
 * fixture's data module and then reads the courts back through Register.
 */
#include "courts/Courts.h"
#include "courts/Unit4.h"
#include "data/Error.h"
#include "data/Unit2.h"
#include "tests/support/CaseDb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vindora;

namespace {

struct Log : ExportLog {
    std::vector<std::string> lines;
    void appendLine(const std::string& line) override { lines.push_back(line); }
};

class OpravSud : public ::testing::Test {
protected:
    void SetUp() override {
        m_dm.DATA.setPath(m_db.path());
        m_dm.DATA.open();
        m_dm.Register.open();
    }

    std::vector<std::string> courtsInOrder() {
        // The empty filter admits the archived case too, and setting it reads the rows again, so
        // the names are those stored after the update.
        m_dm.Register.setFilter("");
        std::vector<std::string> names;
        for (m_dm.Register.first(); !m_dm.Register.eof(); m_dm.Register.next()) {
            // A case without a court gets its own mark, so a NULL turned into an empty text would
            // show up.
            names.push_back(m_dm.RegisterPoverenievydal->isNull()
                                ? "(null)"
                                : m_dm.RegisterPoverenievydal->asString());
        }
        return names;
    }

    // Members are destroyed in reverse order, so m_dm goes before the database it has open.
    test::CaseDb m_db{R"(
INSERT INTO "Register" ("Číslo", "Poradie", "Poverenie vydal", "Archivované") VALUES
 ('1', 1, 'Krajský soud v Brně', 0), ('2', 2, 'krajský soud v brně', 1),
 ('3', 3, 'Okresní soud Cheb', 0), ('4', 4, NULL, 0);
)"};
    data::TDM m_dm;
    Log m_log;
};

} // namespace

// The database's comparison of texts decides which cases carry the old name: letter case is
// ignored, so the archived case written in small letters is rewritten too.
TEST_F(OpravSud, RewritesEveryCaseWithTheOldName) {
    courts::opravSud(m_dm, "Krajský soud Brno", "Krajský soud v Brně", m_log);
    EXPECT_EQ(courtsInOrder(), (std::vector<std::string>{"Krajský soud Brno", "Krajský soud Brno",
                                                         "Okresní soud Cheb", "(null)"}));
    EXPECT_EQ(courts::dajidsudu("Krajský soud Brno"), 91);
    EXPECT_EQ(m_log.lines, std::vector<std::string>{"Zámena bola vykonaná..."});

    // Nothing carries the old name any more, and the empty name selects no case without a
    // court: both still log.
    courts::opravSud(m_dm, "Okresní soud Most", "Krajský soud v Brně", m_log);
    courts::opravSud(m_dm, "Okresní soud Most", "", m_log);
    EXPECT_EQ(courtsInOrder(), (std::vector<std::string>{"Krajský soud Brno", "Krajský soud Brno",
                                                         "Okresní soud Cheb", "(null)"}));
    EXPECT_EQ(m_log.lines.size(), 3u);
}

TEST_F(OpravSud, RefusedUpdateChangesNothingAndLogsNothing) {
    m_db.exec("CREATE TRIGGER refuse BEFORE UPDATE ON \"Register\" WHEN NEW.\"Číslo\" = "
              "'2' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_THROW(courts::opravSud(m_dm, "Krajský soud Brno", "Krajský soud v Brně", m_log),
                 DatabaseError);
    // The trigger refuses only case 2, so case 1 keeping its old court shows that the whole update
    // was undone.
    EXPECT_EQ(courtsInOrder()[0], "Krajský soud v Brně");
    EXPECT_TRUE(m_log.lines.empty());
}
