/*
 * Points Form1 at the window of the living Program and clears it.
 */
#include "app/Program.h"

namespace vindora::app {

Program::Program() : m_window(m_state) {
    Form1 = &m_window;
}

Program::~Program() {
    if (Form1 == &m_window) {
        Form1 = nullptr;
    }
}

} // namespace vindora::app
