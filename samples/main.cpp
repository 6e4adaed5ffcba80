// pelvaro: the nested global search of the sample problem as one MPI job.
//
// Every process of the job runs this entry with the same command line.
#include "samples/entry.h"
#include "samples/problem.h"

int main(int argc, char** argv) { return runProcess(argc, argv, rastrigin); }
