/*
 * Builds the Oracle comment script dialog: a script area and four buttons, with the key, copy and
 * save behaviour taken from the scriptwindow helpers. The rows come from the callback each time a
 * script is generated or saved, so both follow the main window's current selection rather than a
 * list fixed when the dialog opened.
 */
#include "scripts/Unit_SQLORACLE.h"

#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "scripts/Unit_CreatTable.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSQLOracle::TfrmSQLOracle(CommentMode mode, std::function<QList<TableSQL>()> selectedRows, QString treeNodeText,
                             QWidget *parent)
    : QDialog(parent), m_mode(mode), m_selectedRows(std::move(selectedRows)), m_treeNodeText(std::move(treeNodeText))
{
    setObjectName(QStringLiteral("frmSQLOracle"));
    memo_SQL = scriptwindow::makeScriptArea(this);
    Button4 = scriptwindow::makeButton(this, "Button4", QStringLiteral("生成"));
    Button5 = scriptwindow::makeButton(this, "Button5", QStringLiteral("拷贝到剪贴板"));
    Button3 = scriptwindow::makeButton(this, "Button3", QStringLiteral("保存"));
    Button2 = scriptwindow::makeButton(this, "Button2", QStringLiteral("关闭"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {Button4, Button5, Button3, Button2})
        buttons->addWidget(b);
    auto *main = new QVBoxLayout(this);
    main->addWidget(memo_SQL, 1);
    main->addLayout(buttons);
    resize(640, 480);

    connect(Button4, &QPushButton::clicked, this, &TfrmSQLOracle::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TfrmSQLOracle::Button5Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmSQLOracle::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmSQLOracle::Button2Click);
    // Installed after all controls exist, so Escape and Ctrl+A reach each of them.
    scriptwindow::watchKeys(this);
}

void TfrmSQLOracle::Button4Click()
{
    memo_SQL->clear();
    // An empty callback gives no rows and so an empty script, which a later save answers with a
    // message.
    const QList<TableSQL> rows = m_selectedRows ? m_selectedRows() : QList<TableSQL>();
    memo_SQL->setPlainText(commentScript(catalog::CatalogReader(catalog::db()), rows, m_mode, scriptwindow::askTableName).join(QLatin1Char('\n')));
}

void TfrmSQLOracle::Button5Click() { scriptwindow::copyAll(memo_SQL); }

void TfrmSQLOracle::Button3Click()
{
    const QList<TableSQL> rows = m_selectedRows ? m_selectedRows() : QList<TableSQL>();
    QString name;
    // The proposal uses the rows at save time. One row gives its table name; any other count gives
    // the tree node's text with every ".pdm" removed, matched in that letter case only, so
    // "sales.pdm" gives "sales.SQL".
    if (rows.size() == 1) {
        name = rows.first().tableName;
    } else {
        name = m_treeNodeText;
        name.remove(QStringLiteral(".pdm"), Qt::CaseSensitive);
    }
    scriptwindow::saveAs(memo_SQL, name + QStringLiteral(".SQL"));
}

void TfrmSQLOracle::Button2Click() { close(); }

bool TfrmSQLOracle::eventFilter(QObject *watched, QEvent *event)
{
    if (scriptwindow::handleKey(this, memo_SQL, watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}
