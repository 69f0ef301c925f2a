// One QWebEngineView in a window, the engine's own floor in the start-up
// bench (bench/window_vs_minimal.sh): loads the address it is given.
#include "KTStartTrace.h"

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("bench_min_webview"));
    QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&view](bool ok) {
        KTStartTrace::Mark((ok ? QStringLiteral("loaded ") : QStringLiteral("failed ")) +
                           view.url().toString(QUrl::RemoveQuery).left(120));
    });
    view.resize(1000, 700);
    KTStartTrace::MarkFirstExpose(&view);
    view.show();
    const QStringList args = QCoreApplication::arguments();
    view.load(args.size() > 1 ? QUrl::fromUserInput(args.at(1)) : QUrl(QStringLiteral("about:blank")));
    return QApplication::exec();
}
