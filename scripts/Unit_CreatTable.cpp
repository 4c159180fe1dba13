/*
 * Builds the CREATE TABLE script dialog and the helpers it shares with the comment script dialog.
 * The constructor lays out the dialect and comment choices, the Oracle storage fields, the script
 * area and four buttons, and connects each control to a slot. On first show, the dialect is
 * preselected from the first table's model. Every change of dialect, or of a comment or storage
 * check, goes through applyRules, which reads all controls into CreateTableOptions, lets
 * applyDialectRules switch off what the dialect can't take, and writes the result back. Generation
 * reads the same options again and passes them, the tables and the name prompt to
 * createTablesScript.
 */
#include "scripts/Unit_CreatTable.h"

#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/PubUtils.h"
#include "common/prompter.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace scriptwindow {

QString askTableName(const QString &tableName)
{
    bool ok = false;
    const QString answer = prompter()->inputText(QStringLiteral("表名设置"), QStringLiteral("设置您的表名年月"),
                                                 tableName, &ok);
    // ok stays false when the prompt is cancelled, so the original name comes back and the table
    // is still written under it; an accepted empty answer returns empty, which makes the
    // generators skip the table.
    return ok ? answer : tableName;
}

bool handleKey(QDialog *window, QPlainTextEdit *script, QObject *watched, QEvent *event)
{
    // Only key presses are handled; every other event goes back to normal processing through the
    // false result.
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Escape with any modifier held is left alone. Because the filter sits on every child too,
    // Escape closes the window whichever control has focus.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        window->close();
        return true;
    }
    // Ctrl+A is taken only when it reaches the filter for the script area itself and only with
    // Control alone, so Ctrl+A in a line edit keeps that edit's own behaviour.
    if (watched == script && key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
        script->selectAll();
        return true;
    }
    return false;
}

QPlainTextEdit *makeScriptArea(QDialog *window)
{
    auto *memo = new QPlainTextEdit(window);
    memo->setObjectName(QStringLiteral("memo_SQL"));
    // No wrapping keeps each generated line on one screen line, and the always-on horizontal bar
    // reaches the ends of long column lines.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // SQL reads in columns: the desktop's fixed-width font.
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, which would let Enter
    // click the focused one.
    b->setAutoDefault(false);
    return b;
}

void watchKeys(QDialog *window)
{
    // The dialog filters its own events and those of each child present at this moment; a widget
    // created after this call isn't watched. The filter is the window's eventFilter override,
    // which calls handleKey.
    window->installEventFilter(window);
    for (QWidget *w : window->findChildren<QWidget *>())
        w->installEventFilter(window);
}

void copyAll(QPlainTextEdit *script)
{
    // Selecting is only for show: the clipboard gets toPlainText, the whole script whatever was
    // selected before, and focus returns to the script so the selection is visible.
    script->selectAll();
    QGuiApplication::clipboard()->setText(script->toPlainText());
    script->setFocus();
}

void saveAs(QPlainTextEdit *script, const QString &proposedName)
{
    const QString text = script->toPlainText();
    // An empty script ends here with a message, before any file prompt opens.
    if (text.isEmpty()) {
        appMessageBox(QStringLiteral("没有生成SQL脚本!"), msgbox::IconInformation);
        return;
    }
    const QString path = prompter()->saveFile(QStringLiteral("另存为"), QStringLiteral("*.sql"), proposedName);
    // An empty path is taken as a cancelled save dialog: nothing is written and nothing is shown.
    if (path.isEmpty())
        return;
    // The text is split back into lines on '\n', the separator the generate buttons join with; a
    // failure's text is shown as a warning.
    const Result<void> saved = saveScript(path, text.split(QLatin1Char('\n')));
    if (!saved)
        appMessageBox(saved.error(), msgbox::IconWarning);
}

} // namespace scriptwindow

namespace {
QLineEdit *makeEdit(QWidget *parent, const char *name, const QString &text)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}
QCheckBox *makeCheck(QWidget *parent, const char *name, const QString &caption, bool checked)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(checked);
    return c;
}
// Editable, so a unit not in the list can be typed; only its first letter reaches the script
// through unitSuffix. KB is preselected to match the default CreateTableOptions units.
QComboBox *makeUnitCombo(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->addItems({QStringLiteral("Bytes"), QStringLiteral("KB"), QStringLiteral("MB")});
    c->setCurrentText(QStringLiteral("KB"));
    return c;
}
} // namespace

TfrmSQL::TfrmSQL(QList<TableSQL> tables, QWidget *parent) : QDialog(parent), m_tables(std::move(tables))
{
    setObjectName(QStringLiteral("frmSQL"));
    auto *settings = new QGroupBox(QStringLiteral("脚本设置"), this);
    ComboBox1 = new QComboBox(settings);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(scriptDialects());
    // Index -1 leaves no dialect selected until the first show preselects one; options() turns
    // that into an empty dialect.
    ComboBox1->setCurrentIndex(-1);
    // The initial check states equal the CreateTableOptions defaults: no drop, both comments on,
    // storage off.
    chkDrop = makeCheck(settings, "chkDrop", QStringLiteral("Drop Table"), false);
    chkTblDesc = makeCheck(settings, "chkTblDesc", QStringLiteral("表备注"), true);
    chkFieldDesc = makeCheck(settings, "chkFieldDesc", QStringLiteral("字段备注"), true);
    auto *sl = new QGridLayout(settings);
    sl->addWidget(new QLabel(QStringLiteral("数据库类型"), settings), 0, 0);
    sl->addWidget(ComboBox1, 0, 1, 1, 3);
    sl->addWidget(chkDrop, 1, 0);
    sl->addWidget(chkTblDesc, 1, 1);
    sl->addWidget(chkFieldDesc, 1, 2);

    auto *storage = new QGroupBox(this);
    chkOracle = makeCheck(storage, "chkOracle", QStringLiteral("Oracle存储空间设置"), false);
    tablespace = makeEdit(storage, "tablespace", QString());
    // The storage fields start with the same texts as the CreateTableOptions defaults; maxextents
    // starts empty because Unlimited starts checked.
    initial = makeEdit(storage, "initial", QStringLiteral("64"));
    initialCombo = makeUnitCombo(storage, "initialCombo");
    next = makeEdit(storage, "next", QStringLiteral("56"));
    nextcombo = makeUnitCombo(storage, "nextcombo");
    pctfree = makeEdit(storage, "pctfree", QStringLiteral("10"));
    pctused = makeEdit(storage, "pctused", QStringLiteral("0"));
    initrans = makeEdit(storage, "initrans", QStringLiteral("1"));
    maxtrans = makeEdit(storage, "maxtrans", QStringLiteral("255"));
    pctincrease = makeEdit(storage, "pctincrease", QStringLiteral("0"));
    minextents = makeEdit(storage, "minextents", QStringLiteral("1"));
    maxextents = makeEdit(storage, "maxextents", QString());
    Unlimited = makeCheck(storage, "Unlimited", QStringLiteral("Unlimited"), true);
    auto *g = new QGridLayout(storage);
    g->addWidget(chkOracle, 0, 0, 1, 4);
    auto label = [storage](const char *text) { return new QLabel(QString::fromUtf8(text), storage); };
    g->addWidget(label("Tablespace"), 1, 0);
    g->addWidget(tablespace, 1, 1, 1, 3);
    g->addWidget(label("Initial Extent"), 2, 0);
    g->addWidget(initial, 2, 1);
    g->addWidget(initialCombo, 2, 2);
    g->addWidget(label("Next Extent"), 3, 0);
    g->addWidget(next, 3, 1);
    g->addWidget(nextcombo, 3, 2);
    g->addWidget(label("%free"), 4, 0);
    g->addWidget(pctfree, 4, 1);
    g->addWidget(label("%used"), 4, 2);
    g->addWidget(pctused, 4, 3);
    g->addWidget(label("Ini trans"), 5, 0);
    g->addWidget(initrans, 5, 1);
    g->addWidget(label("Max trans"), 5, 2);
    g->addWidget(maxtrans, 5, 3);
    g->addWidget(label("%increase"), 6, 0);
    g->addWidget(pctincrease, 6, 1);
    g->addWidget(label("Min Extents"), 6, 2);
    g->addWidget(minextents, 6, 3);
    g->addWidget(label("Max Extents"), 7, 0);
    g->addWidget(maxextents, 7, 1);
    g->addWidget(Unlimited, 7, 2);

    memo_SQL = scriptwindow::makeScriptArea(this);

    Button4 = scriptwindow::makeButton(this, "Button4", QStringLiteral("生成建表脚本"));
    Button1 = scriptwindow::makeButton(this, "Button1", QStringLiteral("拷贝到剪贴板"));
    Button3 = scriptwindow::makeButton(this, "Button3", QStringLiteral("保存"));
    Button2 = scriptwindow::makeButton(this, "Button2", QStringLiteral("关闭"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {Button4, Button1, Button3, Button2})
        buttons->addWidget(b);

    auto *top = new QHBoxLayout;
    top->addWidget(settings);
    top->addWidget(storage);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    // Stretch factor 1 gives the script area all the extra height when the dialog grows.
    main->addWidget(memo_SQL, 1);
    main->addLayout(buttons);
    resize(760, 560);

    // currentIndexChanged fires for programmatic changes too, so FormActivate's preselection also
    // runs applyRules through this slot.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmSQL::ComboBox1Change);
    // The check boxes use clicked, which setChecked doesn't emit; this lets applyRules write check
    // states back without calling itself again.
    connect(chkTblDesc, &QCheckBox::clicked, this, &TfrmSQL::chkTblDescClick);
    connect(chkFieldDesc, &QCheckBox::clicked, this, &TfrmSQL::chkFieldDescClick);
    connect(chkOracle, &QCheckBox::clicked, this, &TfrmSQL::chkOracleClick);
    connect(Unlimited, &QCheckBox::clicked, this, &TfrmSQL::UnlimitedClick);
    connect(Button4, &QPushButton::clicked, this, &TfrmSQL::Button4Click);
    connect(Button1, &QPushButton::clicked, this, &TfrmSQL::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmSQL::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmSQL::Button2Click);
    // Runs last, after every child exists, since watchKeys only reaches the children present when
    // it is called.
    scriptwindow::watchKeys(this);
}

CreateTableOptions TfrmSQL::options() const
{
    CreateTableOptions o;
    // The combo isn't editable, so with an index its text is one of scriptDialects(); no index
    // gives an empty dialect, for which applyDialectRules changes nothing.
    o.dialect = ComboBox1->currentIndex() < 0 ? QString() : ComboBox1->currentText();
    o.drop = chkDrop->isChecked();
    o.tableComments = chkTblDesc->isChecked();
    o.columnComments = chkFieldDesc->isChecked();
    o.storage = chkOracle->isChecked();
    o.tablespace = tablespace->text();
    o.initial = initial->text();
    o.initialUnit = initialCombo->currentText();
    o.next = next->text();
    o.nextUnit = nextcombo->currentText();
    o.pctfree = pctfree->text();
    o.pctused = pctused->text();
    o.initrans = initrans->text();
    o.maxtrans = maxtrans->text();
    o.pctincrease = pctincrease->text();
    o.minextents = minextents->text();
    o.maxextents = maxextents->text();
    o.unlimited = Unlimited->isChecked();
    return o;
}

void TfrmSQL::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The dialect is preselected once: a later activation (after the name prompt,
    // say) must not undo a dialect the user chose.
    if (!m_preselected) {
        m_preselected = true;
        FormActivate();
    }
}

void TfrmSQL::FormActivate()
{
    // With no tables the combo keeps its selection. indexOf gives -1 for an empty preselection,
    // which clears the combo; for example, a model typed "SQL SERVER" maps to "MICROSOFT SQL
    // SERVER", which is index 2.
    if (!m_tables.isEmpty())
        ComboBox1->setCurrentIndex(scriptDialects().indexOf(preselectedDialect(catalog::CatalogReader(catalog::db()), m_tables.first().modelId)));
    // Called even when the index did not change and so no change signal ran, as when it stays at
    // -1.
    applyRules();
}

void TfrmSQL::applyRules()
{
    // The rules only switch options off. Under MySQL, both comment checks and the storage check
    // are unchecked, and clicking one on just unchecks it again; returning to Oracle doesn't check
    // them back on.
    CreateTableOptions o = options();
    applyDialectRules(o.dialect, o);
    chkTblDesc->setChecked(o.tableComments);
    chkFieldDesc->setChecked(o.columnComments);
    // chkDrop isn't written back, because no dialect rule touches it.
    chkOracle->setChecked(o.storage);
    // The storage fields follow the storage check as just written, so leaving Oracle for MySQL
    // also disables them.
    enableStorageFields();
}

// The storage fields take input only while the storage clause is wanted, and
// the maximum extents only while it is not unlimited.
void TfrmSQL::enableStorageFields()
{
    const bool on = chkOracle->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{tablespace, initial, initialCombo, next, nextcombo, pctfree,
                                                       pctused, initrans, maxtrans, pctincrease, minextents, Unlimited})
        w->setEnabled(on);
    // Unlimited is in the list above, so it too turns off with the storage check; with storage on
    // and Unlimited checked, maxextents stays disabled.
    maxextents->setEnabled(on && !Unlimited->isChecked());
}

void TfrmSQL::ComboBox1Change() { applyRules(); }
void TfrmSQL::chkTblDescClick() { applyRules(); }
void TfrmSQL::chkFieldDescClick() { applyRules(); }
void TfrmSQL::chkOracleClick() { applyRules(); }

void TfrmSQL::UnlimitedClick()
{
    // Checking Unlimited clears the typed maximum, so unchecking it later starts from an empty
    // field; applyRules isn't called because no dialect rule depends on this box.
    if (Unlimited->isChecked())
        maxextents->clear();
    enableStorageFields();
}

void TfrmSQL::Button4Click()
{
    // Checked only when storage is on; otherwise the script's tablespace line would be written
    // with nothing after it.
    if (chkOracle->isChecked() && tablespace->text().isEmpty()) {
        appMessageBox(QStringLiteral("请您输入Tablespace!"), msgbox::IconInformation);
        tablespace->setFocus();
        return;
    }
    memo_SQL->clear();
    // The catalog reader is built on each click from catalog::db(), and askTableName may open one
    // prompt for each table whose name contains "_YYYY". options() reflects the controls as they
    // stand at the click.
    const QStringList lines = createTablesScript(catalog::CatalogReader(catalog::db()), m_tables, options(), scriptwindow::askTableName);
    // The lines are joined with '\n', which saveAs splits on.
    memo_SQL->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmSQL::Button1Click() { scriptwindow::copyAll(memo_SQL); }

void TfrmSQL::Button3Click()
{
    // A file name is proposed only for a single table: "T_USER" gives "T_USER.SQL". With several
    // tables, the save dialog opens with no name.
    scriptwindow::saveAs(memo_SQL, m_tables.size() == 1 ? m_tables.first().tableName + QStringLiteral(".SQL") : QString());
}

void TfrmSQL::Button2Click() { close(); }

bool TfrmSQL::eventFilter(QObject *watched, QEvent *event)
{
    // Key handling comes first; anything it doesn't take goes on to QDialog's filter.
    if (scriptwindow::handleKey(this, memo_SQL, watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}
