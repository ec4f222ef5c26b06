// The main of a benchmark of the desktop windows: the registered benchmarks
// run inside an application, offscreen, with numbers in the C locale's form
// (as the tables are read by scripts).
//
// Header only: every bench_*.cpp is a program of its own.
#ifndef TC_BENCH_APP_MAIN_H
#define TC_BENCH_APP_MAIN_H

#include "tc_toolkit.h"

#include <QApplication>
#include <benchmark/benchmark.h>

/* Runs the benchmarks the command line names (all when none), reported by
 * `reporter` (the console's when null); 1 when an argument is unknown. */
inline int TCRunBenchmarks(int &argc, char **argv, benchmark::BenchmarkReporter *reporter = nullptr)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return 0;
}

inline int TCBenchAppMain(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TCUseCNumericLocale();
    return TCRunBenchmarks(argc, argv);
}

#endif // TC_BENCH_APP_MAIN_H
