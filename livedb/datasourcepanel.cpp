/*
 * Holds the main window's one live connection as three pieces of state: a flag, the chosen
 * source's definition and a session opened on demand; closeConnection resets all three together. A
 * pick in the combo runs comboDBClick, which handles the two command items, and then
 * comboDBChange, which connects a source name. comboDBChange finds the password on the
 * user-interface thread and has a worker job open a session only to prove that the source works.
 * Only on success does it set the definition and the flag and send connectionChanged(true).
 * session() later opens the panel's own session from that definition on first use.
 */
#include "livedb/datasourcepanel.h"

#include "catalog/Unit_dm.h"
#include "catalog/PubAccess.h"
#include "common/prompter.h"
#include "import/Unit_waiting.h"
#include "livedb/Unit_Option.h"
#include "livedb/conntarget.h"
#include "livedb/datasources.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace {
const QString kCloseItem = QStringLiteral("[关闭连接]");
const QString kSetupItem = QStringLiteral("[设置..]");

// Blank text, as after setCurrentIndex(-1), counts as no source.
bool isSourceName(const QString &text) { return !text.isEmpty() && text != kCloseItem && text != kSetupItem; }
} // namespace

DataSourcePanel::DataSourcePanel(QWidget *parent)
    : QGroupBox(QStringLiteral("数据源设置"), parent), comboDB(new QComboBox(this))
{
    setObjectName(QStringLiteral("GroupBoxDbSrc"));
    comboDB->setObjectName(QStringLiteral("comboDB"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(comboDB);
    // A pick by the user, also of the item already shown.
    connect(comboDB, &QComboBox::activated, this, [this] {
        // The click handler runs first, so a command item acts, and comboDBChange then returns at
        // isSourceName. For a source name, comboDBClick does nothing.
        comboDBClick();
        comboDBChange();
    });
}

DataSourcePanel::~DataSourcePanel() = default;

void DataSourcePanel::fillDbSrcCombo()
{
    QStringList names;
    if (catalog::isOpen()) {
        (void)upgradeSchema(catalog::db()); // creates DB_SRC in a catalog without it
        const Result<QStringList> listed = livedb::DataSourceRepository(catalog::db()).names();
        if (listed)
            names = *listed;
        else
            appMessageBox(listed.error(), msgbox::IconInformation);
    }
    showSourceNames(names);
}

void DataSourcePanel::showSourceNames(const QStringList &names)
{
    const QSignalBlocker quiet(comboDB);
    comboDB->clear();
    comboDB->addItems(names);
    comboDB->addItem(kCloseItem);
    comboDB->addItem(kSetupItem);
    // With nothing chosen, the next pick of any item, even the first one, reaches activated as a
    // fresh choice.
    comboDB->setCurrentIndex(-1);
}

void DataSourcePanel::closeConnection()
{
    // The signal goes only when a connection really ends, so closing an unconnected panel sends
    // nothing.
    const bool was = m_connected;
    m_session.reset();
    m_connected = false;
    m_source = {};
    if (was)
        emit connectionChanged(false);
}

void DataSourcePanel::comboDBClick()
{
    const QString text = comboDB->currentText();
    if (text == kSetupItem) {
        TfrmOption::open(window(), QStringLiteral("数据源设置"));
        // The list is rebuilt after the options close, so renamed or added sources show. The
        // current connection is kept.
        fillDbSrcCombo();
    } else if (text == kCloseItem) {
        closeConnection();
    }
}

void DataSourcePanel::comboDBChange()
{
    const QString name = comboDB->currentText();
    if (!isSourceName(name))
        return;
    // Disconnecting first means a failed connect leaves nothing connected, and picking the
    // connected source again reconnects it.
    closeConnection();
    // The password is found (or asked) here, on the user-interface thread.
    Result<livedb::DataSourceDef> def = livedb::dataSourceDef(catalog::db(), name, true);
    if (!def) {
        appMessageBox(def.error(), msgbox::IconInformation);
        comboDB->setCurrentIndex(-1);
        return;
    }
    // The worker proves that the source opens; each thread keeps its own session.
    const livedb::DataSourceDef source = *def;
    // The job's result is why the source did not open (empty when it did).
    const Result<QString> failure = runJob<QString>(window(), JobConnectSource, [source](JobSession &) {
        const Result<std::unique_ptr<livedb::LiveSession>> s = livedb::LiveSession::open(source);
        return s ? QString() : s.error();
    });
    // A failure of the job itself and a refused open both end up in why, which is empty only when
    // the open succeeded.
    const QString why = failure ? *failure : failure.error();
    if (!why.isEmpty()) {
        // The reason is masked so that no password it repeats reaches the message box.
        appMessageBox(livedb::maskSecrets(why), msgbox::IconInformation);
        comboDB->setCurrentIndex(-1);
        return;
    }
    m_source = source;
    m_connected = true;
    emit connectionChanged(true);
}

Result<livedb::LiveSession *> DataSourcePanel::session()
{
    if (!m_connected)
        return ResultError(QStringLiteral("请您选择数据源!"));
    // A failed open leaves m_session empty, so the next call tries again.
    if (!m_session) {
        Result<std::unique_ptr<livedb::LiveSession>> s = livedb::LiveSession::open(m_source);
        if (!s)
            return ResultError(s.error());
        m_session = std::move(*s);
    }
    return m_session.get();
}
