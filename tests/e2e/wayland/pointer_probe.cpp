// A window that reports on stdout the pointer and key events it gets, so a
// test sees what a client of the compositor receives from the virtual
// devices: "press X Y", "move X Y held|free", "release X Y" (window
// coordinates in logical pixels), "key TEXT". Painted so that a screen
// read-back can tell where each part of it went: "pattern" (argv[1]) paints
// 10x10 logical cells, the cell at column c, row r in
// rgb(c * 37 % 256, r * 53 % 256, (c + r) * 17 % 256); anything else is one
// flat colour (default #3366cc).
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <cstdio>

namespace {

class Probe : public QWidget {
 public:
  explicit Probe(QString paint) : pattern_(paint == QLatin1String("pattern")), colour_(paint) {
    setWindowTitle(QStringLiteral("pointer-probe"));
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    if (!pattern_) return p.fillRect(rect(), colour_);
    for (int r = 0; r * 10 < height(); ++r) {
      for (int c = 0; c * 10 < width(); ++c) p.fillRect(c * 10, r * 10, 10, 10, QColor(c * 37 % 256, r * 53 % 256, (c + r) * 17 % 256));
    }
  }
  void mousePressEvent(QMouseEvent *e) override { _report("press", e); }
  void mouseReleaseEvent(QMouseEvent *e) override { _report("release", e); }
  void mouseMoveEvent(QMouseEvent *e) override { _report("move", e, e->buttons() ? " held" : " free"); }
  void keyPressEvent(QKeyEvent *e) override {
    std::printf("key %s\n", qPrintable(e->text().isEmpty() ? QKeySequence(e->key()).toString() : e->text()));
    std::fflush(stdout);
  }

 private:
  static void _report(const char *what, QMouseEvent *e, const char *suffix = "") {
    std::printf("%s %.0f %.0f%s\n", what, e->position().x(), e->position().y(), suffix);
    std::fflush(stdout);
  }
  bool pattern_;
  QColor colour_;
};

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  Probe probe(QString::fromLocal8Bit(argc > 1 ? argv[1] : "#3366cc"));
  probe.resize(400, 300);
  probe.show();
  return app.exec();
}
