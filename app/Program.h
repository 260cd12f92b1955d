#pragma once

#include "app/ProgramState.h"
#include "app/Unit1.h"

namespace vindora::app {

// One run of the program with its window: the state first, then the window over it, so that
// the window goes first when the program ends. Form1 and DM refer into it while it lives.
class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    ProgramState& state() { return m_state; }
    TForm1& window() { return m_window; }

private:
    ProgramState m_state;
    TForm1 m_window;
};

} // namespace vindora::app
