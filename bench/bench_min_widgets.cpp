// The smallest Qt Widgets window, the floor of the start-up bench
// (bench/window_vs_minimal.sh): a labelled window of the program's size.
#include "KTStartTrace.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bench_min_widgets"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A plain Qt Widgets window"), &window));
    window.resize(1000, 700);
    KTStartTrace::MarkFirstExpose(&window);
    window.show();
    return QApplication::exec();
}
