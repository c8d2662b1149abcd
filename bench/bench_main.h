// The common start of the benchmark programs: painting and text layout need
// a GUI application but no display, so Qt's offscreen platform stands in
// unless the caller chose one.
#pragma once

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <functional>

namespace frambo::bench {

// `beforeRun` prints what is measured once (sizes and ratios) ahead of the
// timed runs.
inline int runBenchmarks(int argc, char **argv, const std::function<void()> &beforeRun = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (beforeRun) beforeRun();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace frambo::bench
