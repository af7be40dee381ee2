/*
 * Creates the Qt application object and returns runProgram()'s exit code.
 */
#include "tools/cli/tool.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return cli::runProgram(application);
}
