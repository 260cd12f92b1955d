// The program of the build without Qt, for the tests of the run without a window: what it does
// for --export, --help and --version needs no Qt.
#include "app/Headless.h"

int main(int argc, char** argv) {
    return vindora::app::runWithoutQt(argc, argv);
}
