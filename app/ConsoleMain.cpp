// The program of the build without Qt (the Windows build of scripts/test-windows.sh).
#include "app/Headless.h"

int main(int argc, char** argv) {
    return vindora::app::runWithoutQt(argc, argv);
}
