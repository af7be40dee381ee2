/*
 * Runs the restart loop and returns its exit code, never 1.
 */
#include "app/application.h"

int main(int argc, char **argv)
{
    return app::runRestartLoop(argc, argv);
}
