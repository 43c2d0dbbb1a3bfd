#pragma once

/// One conversion run of qvmx2html: `argv` is the program's command line. Returns the exit
/// status (0 or a negative status of qvmx2html::Status). Everything it reports goes through
/// LogData to standard output and the run log.
int qvmx2htmlMain(int argc, char* argv[]);
