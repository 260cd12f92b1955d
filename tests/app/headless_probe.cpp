// The program's entry without its window, for the tests of the run without a window.
#include "app/Startup.h"

int main(int argc, char** argv) {
    return vindora::app::runHeadless(argc, argv);
}
