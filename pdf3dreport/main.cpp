/*
 * Program entry; the run's status becomes the exit status.
 */
#include "ReportRun.h"

int main(int argc, char** argv)
{
    return RunReport(argc, argv);
}
