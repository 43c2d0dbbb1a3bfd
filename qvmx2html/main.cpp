/*
 * Passes the command line to qvmx2htmlMain and exits with its result.
 */
#include "QVMX2HTML.h"

int main(int argc, char* argv[])
{
    return qvmx2htmlMain(argc, argv);
}
