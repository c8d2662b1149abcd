#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace frambo {

// What the running program says about itself.
struct PackageInfo {
  QString appName;
  QString version;      // "1.4.0"
  QString buildNumber;  // decimal text, "34"
  QString packageName;  // the program's reverse-domain identifier
};

// The application-information plug-in.
class PackageInfoSource {
 public:
  virtual ~PackageInfoSource() = default;
  virtual QCoro::Task<PackageInfo> read() = 0;
};

}  // namespace frambo
