#include "common/UnitCoder.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
// The page stays on itself: links elsewhere and new windows are refused, so
// nothing a table's texts might hold leads the view to another document.
class CoderPage : public QWebEnginePage {
public:
    CoderPage(const QUrl &home, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent), m_home(home.adjusted(QUrl::RemoveFragment))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return !isMainFrame || url.adjusted(QUrl::RemoveFragment) == m_home;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    QUrl m_home;
};

void allowRunningAsRoot()
{
#ifdef Q_OS_UNIX
    // Chromium's sandbox refuses to start for the super-user; the page is a
    // local file that reaches nothing outside.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}
} // namespace

TfrmCoder::TfrmCoder(const QUrl &page, const QString &caption, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCoder"));
    setWindowTitle(caption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowState(windowState() | Qt::WindowMaximized);

    allowRunningAsRoot();
    // Off the record: the page leaves no cache, cookies or storage behind.
    m_profile = new QWebEngineProfile(this);
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("webCoder"));
    auto *webPage = new CoderPage(page, m_profile, m_view);
    QWebEngineSettings *s = webPage->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    m_view->setPage(webPage);
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loaded = true;
        emit pageReady(ok);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->load(page);
}

TfrmCoder::~TfrmCoder()
{
    // The page goes before its profile.
    delete m_view;
    m_view = nullptr;
}

void tabulorixShowCoder(QWidget *parent, const QUrl *page, const QString *caption)
{
    TfrmCoder w(*page, *caption, parent);
    w.exec();
}
