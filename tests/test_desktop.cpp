// How the program sits on the desktop: Qt's own texts in the program's
// language, message boxes whose title is not cut, a tool band that keeps the
// search bar whole, the table list as a grid sized to its content, pages laid
// out as a browser would, the layout kept across runs, readable pages under a
// dark colour scheme and icons drawn for high-density screens.
#include "testenv.h"
#include "testwindow.h"

#include "browser/modelpages.h"
#include "browser/pages.h"
#include "browser/projects.h"
#include "browser/tablelistpanel.h"
#include "browser/tablepage.h"
#include "catalog/Unit_dm.h"

#include "app/uilanguage.h"
#include "common/prompter.h"
#include "common/widgetprompter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QDebug>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QAbstractTextDocumentLayout>
#include <QToolBar>
#include <QTimer>

namespace {
// Runs inspect on the first modal dialog that opens, then closes it.
template <typename Fn>
void onNextModal(Fn inspect)
{
    // The check runs from the event loop, not at once, because the caller opens the dialog right
    // after this call and stays blocked in it; the timer fires inside that dialog's own event
    // loop.
    QTimer::singleShot(0, [inspect] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            // No modal widget yet: the whole helper is armed again every 10 ms, so inspect runs
            // once, on the first modal that appears. If none ever opens, the polling goes on for
            // as long as events are processed.
            QTimer::singleShot(10, [inspect] { onNextModal(inspect); });
            return;
        }
        // inspect sees the dialog while it is still open. Rejecting it afterwards lets the
        // caller's blocking call return. A modal widget that is not a QDialog is inspected but
        // left open.
        inspect(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
}

// Everything the text control lays out from: every block with its text and
// formats, every fragment's format, and every frame and table cell with theirs.
void dumpFormat(QStringList &out, const char *what, const QTextFormat &format)
{
    // One line per format: the tag, then every property id and value as QDebug prints them. A QMap
    // iterates in key order, so two formats with equal properties give equal lines.
    QString line = QString::fromLatin1(what);
    QDebug d(&line);
    const QMap<int, QVariant> props = format.properties();
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        d << it.key() << it.value();
    out << line;
}

// Records the frame's format. For a table it also records the size and, for each cell, its first
// position, spans and format. It then recurses into the child frames depth first, so a nested
// table is listed after the frame that holds it.
void dumpFrame(QStringList &out, QTextFrame *frame)
{
    dumpFormat(out, "frame", frame->frameFormat());
    if (auto *table = qobject_cast<QTextTable *>(frame)) {
        out << QStringLiteral("table %1x%2").arg(table->rows()).arg(table->columns());
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // cellAt on a position covered by a span returns the spanning cell, so that cell's
                // position and spans show up once for each covered position.
                out << QStringLiteral("cell %1,%2 %3 %4x%5").arg(r).arg(c).arg(cell.firstPosition()).arg(cell.rowSpan()).arg(cell.columnSpan());
                dumpFormat(out, "cell", cell.format());
            }
    }
    for (QTextFrame *child : frame->childFrames())
        dumpFrame(out, child);
}

// Flattens a document into a list that two documents can be compared by. It lists blocks in order
// with their position, text, block format and char format, then their fragments, then the frame
// tree from the root. On a mismatch QCOMPARE reports the first entry that differs.
QStringList documentDump(QTextDocument *doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        out << QStringLiteral("block %1: ").arg(b.position()) + b.text();
        dumpFormat(out, "block", b.blockFormat());
        dumpFormat(out, "block char", b.charFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            out << QStringLiteral("fragment: ") + it.fragment().text();
            dumpFormat(out, "fragment", it.fragment().charFormat());
        }
    }
    dumpFrame(out, doc->rootFrame());
    return out;
}

// '&' mnemonic markers are stripped so button texts compare equal to the plain translated words.
// The order is whatever findChildren returns, so callers sort.
QStringList buttonTexts(QWidget *w)
{
    QStringList out;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        out << b->text().remove(QLatin1Char('&'));
    return out;
}
} // namespace

// m_prompts shows real message boxes; m_scripted answers the prompts raised while a main window is
// set up.
class TestDesktop : public QObject {
    Q_OBJECT
    WidgetPrompter m_prompts;
    // Replaced with a fresh object on each window opening, so the warning shows only the messages
    // from that start.
    ScriptedPrompter m_scripted;

    // The main window on a fresh catalog, prompts answered by the script.
    std::unique_ptr<Tfrmmain> openFreshWindow()
    {
        // The catalog is closed and the program folder reset before the window opens, so each
        // test's window starts from a new catalog and an empty message list.
        catalog::closeCatalog();
        m_scripted = ScriptedPrompter();
        // Each test that opens a window this way sets the prompter back to nullptr at its end.
        setPrompter(&m_scripted);
        testenv::resetProgramDir();
        // A failed preparation only warns, with the script's messages joined by '|', so the test
        // goes on and fails at its own checks.
        if (!startup::prepareProgramFolder())
            qWarning("program folder not ready: %s", qPrintable(m_scripted.messages().join(QLatin1Char('|'))));
        return openMainWindow();
    }

private slots:
    void qtTranslationFollowsLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("file");
        // The C locale, English and a language without a Qt catalogue all fall back to Simplified
        // Chinese, the program's own language.
        QTest::newRow("C locale: Chinese") << "C" << "qtbase_zh_CN.qm";
        QTest::newRow("English: Chinese, like the program") << "en_US" << "qtbase_zh_CN.qm";
        QTest::newRow("German: German") << "de_DE" << "qtbase_de.qm";
        QTest::newRow("traditional Chinese") << "zh_TW" << "qtbase_zh_TW.qm";
        QTest::newRow("a language Qt has not: Chinese") << "mi_NZ" << "qtbase_zh_CN.qm";
    }
    void qtTranslationFollowsLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, file);
        // The returned path is empty when nothing was loaded. Only the file name is compared, so
        // the install folder does not matter.
        const QString loaded = installQtTranslations(*QCoreApplication::instance(), QLocale(locale));
        QVERIFY2(!loaded.isEmpty(), "Qt's translations are not installed");
        QCOMPARE(QFileInfo(loaded).fileName(), file);
    }

    // The last translation installed wins: Chinese, as under a C locale.
    void messageBoxAndFileDialogSpeakChinese()
    {
        // The C locale is installed last, so its fallback Chinese catalogue is the one in effect
        // below.
        QVERIFY(!installQtTranslations(*QCoreApplication::instance(), QLocale::c()).isEmpty());
        QStringList buttons;
        // The inspector is registered before the box opens because messageBox blocks until the box
        // is closed; onNextModal closes it after collecting the texts.
        onNextModal([&](QWidget *box) { buttons = buttonTexts(box); });
        m_prompts.messageBox(QStringLiteral("提示"), QStringLiteral("确认要删除吗?"), msgbox::OkCancel);
        buttons.sort();
        // Sorted, because the button order depends on the platform style; the expected pair is
        // sorted too.
        QCOMPARE(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));

        QString fileLabel, cancel;
        QFileDialog dialog;
        // Qt's own dialog is used so that its child widgets, such as fileNameLabel, exist and
        // carry Qt's translations.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        onNextModal([&](QWidget *w) {
            if (auto *label = w->findChild<QLabel *>(QStringLiteral("fileNameLabel")))
                fileLabel = label->text();
            if (auto *box = w->findChild<QDialogButtonBox *>())
                cancel = box->button(QDialogButtonBox::Cancel)->text();
        });
        dialog.exec();
        // contains leaves room for punctuation or a mnemonic around the word.
        QVERIFY2(fileLabel.contains(QStringLiteral("文件名")), qPrintable(fileLabel));
        QCOMPARE(cancel.remove(QLatin1Char('&')), QStringLiteral("取消"));
    }

    // The title bar shows "title — program"; the box is at least that wide.
    void messageBoxTitleIsNotCut()
    {
        // The display name is part of the title bar text, so it is set before the box opens.
        QApplication::setApplicationDisplayName(QStringLiteral("Tabulorix数据字典阅读器"));
        const QString title = QStringLiteral("执行错误，请检查数据源配置");
        int boxWidth = 0, titleWidth = 0;
        onNextModal([&](QWidget *box) {
            QFont bold = box->font();
            bold.setBold(true);
            // Measured in the bold variant of the box's font, as "title — program", the form the
            // title bar shows.
            titleWidth = QFontMetrics(bold).horizontalAdvance(title + QStringLiteral(" \u2014 ")
                                                              + QApplication::applicationDisplayName());
            boxWidth = box->width();
        });
        m_prompts.messageBox(title, QStringLiteral("保存成功!"), msgbox::IconInformation);
        QVERIFY(titleWidth > 0);
        // The box must be at least 100 pixels wider than the measured title. The failure message
        // prints both widths.
        QVERIFY2(boxWidth >= titleWidth + 100, qPrintable(QStringLiteral("%1 < %2").arg(boxWidth).arg(titleWidth)));
    }
    // The search box, its button and the choices stay on the tool band from
    // 1024 pixels wide up; the band never hides anything behind its overflow.
    void searchBarStaysWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1024 px") << 1024;
        QTest::newRow("1280 px") << 1280;
        QTest::newRow("1600 px") << 1600;
    }
    void searchBarStaysWhole()
    {
        QFETCH(int, width);
        std::unique_ptr<Tfrmmain> w = openFreshWindow();
        // The window leaves any maximized state so that the resize takes effect; the wait lets the
        // layout settle.
        w->setWindowState(Qt::WindowNoState);
        w->resize(width, 700);
        QTest::qWait(50);
        auto *band = widget<QToolBar>(w.get(), "CoolBarTool");
        auto *bar = widget<QWidget>(w.get(), "PanelSearchBar");
        QVERIFY(bar->isVisible());
        // The search bar's right edge must lie within the band's contents rectangle.
        QVERIFY2(bar->geometry().right() <= band->contentsRect().right(),
                 qPrintable(QStringLiteral("%1 > %2").arg(bar->geometry().right()).arg(band->contentsRect().right())));
        for (const char *name : {"searchKey", "btnSearch", "CheckBoxTableName", "CheckBoxFieldName", "CheckBoxAll"}) {
            QWidget *c = widget(w.get(), name);
            // Each control must be visible and at least as wide as its minimum size hint; its
            // object name is the failure message.
            QVERIFY2(c->isVisible() && c->width() >= c->minimumSizeHint().width(), name);
        }
        // qt_toolbar_ext_button is the extension button QToolBar shows when its items do not fit,
        // so a visible one means something is hidden.
        for (QToolButton *b : band->findChildren<QToolButton *>())
            if (b->objectName() == QLatin1String("qt_toolbar_ext_button"))
                QVERIFY2(!b->isVisible(), "tool band overflows");
        w->close();
        setPrompter(nullptr);
    }

    // The list draws lines between its cells, and the name column is as
    // wide as its longest name while the two columns fill the list.
    void tableListIsAGridSizedToContent()
    {
        TableListPanel panel;
        panel.resize(900, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QString longName = QStringLiteral("CMS_PREFRENCE_AREA_PRODUCT_RELATION_HISTORY");
        // Rows of three strings. The second row holds the long name that column 0 must fit.
        panel.fillTableList({{QStringLiteral("A"), QStringLiteral("短"), QStringLiteral("LOCAL_1")},
                             {longName, QStringLiteral("优选专区和产品关系表"), QStringLiteral("LOCAL_1")}});
        QTreeWidget *list = panel.RzListView_PdmDtl;
        // Gives the list time to resize its columns after the fill.
        QTest::qWait(20);
        const int nameWidth = QFontMetrics(list->font()).horizontalAdvance(longName);
        QVERIFY2(list->columnWidth(0) >= nameWidth,
                 qPrintable(QStringLiteral("%1 < %2").arg(list->columnWidth(0)).arg(nameWidth)));
        // The two columns together match the viewport within one pixel either way, e.g. for a 880
        // px viewport the sum is 879 to 881.
        QVERIFY(list->columnWidth(0) + list->columnWidth(1) <= list->viewport()->width() + 1);
        QVERIFY(list->columnWidth(0) + list->columnWidth(1) >= list->viewport()->width() - 1);

        // A grab of the viewport is checked at two points. A quarter of the way across the second
        // row, its bottom pixel must be the palette's Mid colour, which is the line under the row.
        // At the row's middle height, the last pixel column of column 0 must be that colour too,
        // which is the line between the cells.
        const QImage shot = list->viewport()->grab().toImage();
        const QRect cell = list->visualItemRect(list->topLevelItem(1));
        const QColor line = list->palette().color(QPalette::Mid);
        QCOMPARE(shot.pixelColor(cell.width() / 4, cell.bottom()).rgb(), line.rgb());
        QCOMPARE(shot.pixelColor(list->columnWidth(0) - 1, cell.center().y()).rgb(), line.rgb());
    }

    // Size, position, splitters and the columns the user widened come back
    // at the next start.
    void layoutIsRestoredAtNextStart()
    {
        // The sizes are read back after setSizes, because the splitter may adjust the requested
        // values; the restored window is compared to these.
        QList<int> outer, inner;
        {
            std::unique_ptr<Tfrmmain> w = openFreshWindow();
            w->setWindowState(Qt::WindowNoState);
            w->setGeometry(40, 50, 1100, 760);
            QTest::qWait(50);
            auto *s1 = widget<QSplitter>(w.get(), "Splitter1");
            auto *s2 = widget<QSplitter>(w.get(), "Splitter2");
            // The second pane takes the rest of the width: the splitter width minus 333 minus the
            // handle.
            s1->setSizes({333, s1->width() - 333 - s1->handleWidth()});
            s2->setSizes({211, s2->height() - 211 - s2->handleWidth()});
            outer = s1->sizes();
            inner = s2->sizes();
            // The user drags the name column's edge.
            QTreeWidget *list = MainControls(w.get()).RzListView_PdmDtl;
            QWidget *header = list->header()->viewport();
            // The press and release around resizeSection make the change a drag on the header
            // rather than a width set only by code.
            QTest::mousePress(header, Qt::LeftButton, {}, QPoint(list->columnWidth(0) - 1, 5));
            list->header()->resizeSection(0, 250);
            QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(250, 5));
            // The first window is closed and destroyed at the end of this scope. The second one
            // opens without a reset, so it reads what the first one left.
            w->close();
        }
        std::unique_ptr<Tfrmmain> w = openMainWindow();
        QTest::qWait(50);
        QCOMPARE(w->size(), QSize(1100, 760));
        QCOMPARE(widget<QSplitter>(w.get(), "Splitter1")->sizes(), outer);
        QCOMPARE(widget<QSplitter>(w.get(), "Splitter2")->sizes(), inner);
        auto *panel = w->findChild<TableListPanel *>();
        QVERIFY(panel);
        // The width is checked after a fill, since filling sizes column 0 to its content. A short
        // name must not shrink it from the 250 px the user chose.
        panel->fillTableList({{QStringLiteral("T"), QStringLiteral("表"), QStringLiteral("LOCAL_1")}});
        QCOMPARE(panel->RzListView_PdmDtl->columnWidth(0), 250);
        w->close();
        setPrompter(nullptr);
    }

    // Pages are read as a browser reads them before the text view lays them out.
    void pagesArePreparedAsABrowserReadsThem_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // Of two width attributes the first is kept and the second dropped.
        QTest::newRow("first of two widths counts")
            << "<td width=\"35%\" style=\"x\" width=\"80\"><b>名</b></td>" << "<td width=\"35%\" style=\"x\"><b>名</b></td>";
        // The duplicate is found however the attribute name is written, and unquoted values are
        // handled.
        QTest::newRow("attribute names ignore case")
            << "<TD WIDTH=40% width='80'>" << "<TD WIDTH=40%>";
        // Only size=1 is removed; the other attributes of that tag and size=4 stay.
        QTest::newRow("small font size goes, others stay")
            << "<Font face=\"Sans\" size=1 color=#000000>a</Font><font size=4>b</font>"
            << "<Font face=\"Sans\" color=#000000>a</Font><font size=4>b</font>";
        // A br next to a paragraph's start or end, or just before a cell's end, is removed; a br
        // between text stays.
        QTest::newRow("breaks at a paragraph's edges and a cell's end")
            << "<td><span>ID<br>\r\n<P align=left>主键<BR><br>\r\n</P><br>\r\n</span>\r\n</td><td>a<br>b<br></td>"
            << "<td><span>ID<P align=left>主键</P></span>\r\n</td><td>a<br>b</td>";
        // Tag-like text inside a script passes unchanged; only the td after it loses its second
        // width.
        QTest::newRow("script text is not markup")
            << "<script>if (a<b && c>d) x=\"<td width=1 width=2>\";</script><td width=1 width=2>"
            << "<script>if (a<b && c>d) x=\"<td width=1 width=2>\";</script><td width=1>";
        // An unterminated tag at the end of the input is left as it is.
        QTest::newRow("a tag without its end stays as written")
            << "<p>ok</p><td width=\"1\" title=\"open" << "<p>ok</p><td width=\"1\" title=\"open";
        QTest::newRow("end tags and comments pass") << "<!-- <td a=1 a=2> --></td>" << "<!-- <td a=1 a=2> --></td>";
    }
    void pagesArePreparedAsABrowserReadsThem()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(HtmlView::prepareForView(html), expected);
    }

    // A page laid out from the shared grid styles, read once as classes, and
    // from a style sheet without rules the page cannot use, is the document
    // the text control makes of the page with every style inline and the
    // paragraph rule.
    void sharedStylesLayOutAsInlineStyles_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("shared");
        TableInfo table{QStringLiteral("LOCAL_1"), QStringLiteral("ORDERS"), QStringLiteral("订单"), QStringLiteral("备注\r\n两行")};
        QList<ColumnInfo> columns{
            {"ID", "编号", "number(10)", "10", "0", "", "", "", "1"},
            {"NAME", "名称", "varchar2(50)", "50", "1", "length(NAME)>0", "第一行\r\n第二行  缩进", "'x'", "0"},
            {"STATE", "状态 <b>", "char(1)", "1", "1", "", "<font size=2 color=red>红</font><br>", "", "0"},
        };
        PageContext ctx;
        // Only the first of the five tool captions has text.
        ctx.toolCaptions = QStringList{QStringLiteral("工具一"), QString(), QString(), QString(), QString()};
        ctx.iconAddress = QString::fromLatin1(kPageIconAddress);
        const TablePages plain = buildTablePages(table, columns, ctx);
        QTest::newRow("table page") << plain.page << true;
        QTest::newRow("full-screen page") << plain.full << true;
        // A NOTE column adds a remark made of paragraphs inside a grid cell.
        columns.append({"NOTE", "说明", "varchar2(9)", "9", "1", "", "<p align=left>段落一</p><p>段落二<br></p>", "", "0"});
        QTest::newRow("table page with paragraphs") << buildTablePages(table, columns, ctx).page << true;
        QString authored = plain.page;
        // A page with its own style sheet expects shared false: the view must not add the shared
        // classes for it.
        authored.replace(QStringLiteral("<body>"), QStringLiteral("<body><style>td { padding: 6px; border-left: 3px solid red }</style>"));
        QTest::newRow("page with a style sheet of its own") << authored << false;
        QTest::newRow("selection grid") << buildSelectionTable({{"A", "一"}, {"B", "二"}}) << true;
        ModelSummaryData model;
        model.modelId = QStringLiteral("LOCAL_1");
        model.model = {QStringLiteral("LOCAL_1"), QStringLiteral("shop.pdm"), QStringLiteral("2024-01-02 03:04:05"),
                       QStringLiteral("1"), QStringLiteral("ORACLE"), QStringLiteral("/srv/m")};
        model.projectName = QStringLiteral("电商");
        model.tableCount = QStringLiteral("2");
        model.diagrams = {{QStringLiteral("-D"), QStringLiteral("主图")}};
        QTest::newRow("model page") << buildModelPage(model, ctx) << true;
        QTest::newRow("project page")
            << buildProjectPage(QStringLiteral("1"), {QStringLiteral("1"), QStringLiteral("电商"), QStringLiteral("备注")},
                                {model.model}, ctx)
            << true;
        // These hand-written rows use no shared grid styles, so shared is false.
        QTest::newRow("spans around blanks")
            << QStringLiteral("<p>a<span> </span>b<SPAN>\t</SPAN>c</p><table><tr><td><span>\r\n</span>\r\n</td>"
                              "<td>x<span>  </span><span>y</span></td></tr></table><span></span>z")
            << false;
        QTest::newRow("row heights")
            << QStringLiteral("<table><tr style=\"height:20\"><td>a</td></tr><tr style=\" HEIGHT : 30px; \" valign=top>"
                              "<td>b</td></tr><tr style=\"height:20;color:red\"><td>c</td></tr></table>")
            << false;
        // The first shared grid style is used inline in two cells, one with a class of its own and
        // one with a width and alignment.
        const QString cell = sharedGridStyles().at(0);
        QTest::newRow("cell with a class of its own")
            << QStringLiteral("<table><tr style=\"height:20\"><td class=\"own\" style=\"%1\">a</td><td style=\"%1\" width=\"9%\" align=center>b</td></tr></table>").arg(cell)
            << true;
    }
    void sharedStylesLayOutAsInlineStyles()
    {
        QFETCH(QString, html);
        QFETCH(bool, shared);
        // The reference document: the prepared page with every style inline and only the paragraph
        // margin rule as its style sheet.
        QTextDocument inlineStyles;
        inlineStyles.setDefaultStyleSheet(QStringLiteral("p { margin-top: 0px; margin-bottom: 0px; }"));
        inlineStyles.setHtml(HtmlView::prepareForView(html));
        HtmlView view;
        view.setSharedStyles(sharedGridStyles());
        view.setBody(html);
        // The .tbx-s rule in the default style sheet shows whether the view read the shared styles
        // as classes.
        QCOMPARE(view.document()->defaultStyleSheet().contains(QLatin1String(".tbx-s")), shared);
        // Both documents are flattened and compared entry by entry, so any difference in blocks,
        // fragments, frames or cells fails here.
        QCOMPARE(documentDump(view.document()), documentDump(&inlineStyles));
    }

    // A grid whose header cells give a percentage and a pixel width is as
    // wide as the page, and a type name is never broken inside.
    void pageGridsUseThePageWidthAndKeepWordsWhole()
    {
        HtmlView view;
        view.resize(700, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Each header cell gives a percentage width first and a pixel width second. The second
        // table holds a type name in a narrow 4% cell.
        view.setBody(QStringLiteral("<table border=\"1\" width=\"100%\"><tr><td width=\"35%\" width=\"80\"><b>pdm文件名</b></td>"
                                    "<td width=\"65%\" width=\"80\"><b>目录</b></td></tr>"
                                    "<tr><td>a.pdm</td><td>/srv/models</td></tr></table>"
                                    "<table width=\"300\"><tr><td width=\"4%\">VARCHAR(1000)</td><td>x</td></tr></table>"));
        QTextDocument *doc = view.document();
        QList<QTextTable *> tables;
        // Only the root frame's direct children are scanned, so just the two top-level tables are
        // collected.
        for (QTextFrame *f : doc->rootFrame()->childFrames())
            if (auto *t = qobject_cast<QTextTable *>(f))
                tables << t;
        QCOMPARE(tables.size(), 2);
        const qreal gridWidth = doc->documentLayout()->frameBoundingRect(tables.at(0)).width();
        // The first grid must take more than 90% of the document's text width.
        QVERIFY2(gridWidth > 0.9 * doc->textWidth(), qPrintable(QStringLiteral("%1 of %2").arg(gridWidth).arg(doc->textWidth())));
        const QTextBlock typeCell = tables.at(1)->cellAt(0, 0).firstCursorPosition().block();
        QCOMPARE(typeCell.text(), QStringLiteral("VARCHAR(1000)"));
        // One line in the cell's layout means the type name was not broken.
        QCOMPARE(typeCell.layout()->lineCount(), 1);
    }

    // Under a dark colour scheme the pages keep dark text on a light ground.
    void pagesStayReadableUnderADarkScheme()
    {
        // The application palette is saved and restored as soon as the view's palette has been
        // read, so later tests are not affected by the dark scheme.
        const QPalette before = QApplication::palette();
        QPalette dark = before;
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        QApplication::setPalette(dark);
        HtmlView view;
        view.setBody(QStringLiteral("<p>表名</p>"));
        const QPalette p = view.palette();
        QApplication::setPalette(before);
        // The view keeps a light base, dark text and links no lighter than 160, whatever the dark
        // application palette says.
        QVERIFY(p.color(QPalette::Base).lightness() > 200);
        QVERIFY(p.color(QPalette::Text).lightness() < 60);
        QVERIFY(p.color(QPalette::Link).lightness() < 160);
    }

    // Tool band and tree icons have pixels for twice their size.
    void iconsAreSharpAtDoubleScale()
    {
        std::unique_ptr<Tfrmmain> w = openFreshWindow();
        // A project is inserted so that the rebuilt tree has a top-level node with an icon.
        QVERIFY(insertProject(catalog::db(), QStringLiteral("电商平台"), QString()).has_value());
        w->rebuildProjectTree();
        auto *band = widget<QToolBar>(w.get(), "CoolBarTool");
        for (QToolButton *b : band->findChildren<QToolButton *>()) {
            if (b->icon().isNull())
                continue;
            const QSize size = b->iconSize();
            // Asking for the pixmap at a device pixel ratio of 2.0 must give at least twice the
            // icon's width in pixels.
            const QPixmap pm = b->icon().pixmap(size, 2.0);
            QVERIFY2(pm.width() >= 2 * size.width(), qPrintable(b->objectName()));
        }
        QTreeWidget *tree = MainControls(w.get()).Rtreegrps;
        QVERIFY(tree->topLevelItemCount() > 0);
        // Falls back to 16×16 when the tree's icon size is not valid.
        const QSize treeIcon = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
        QTreeWidgetItem *node = tree->topLevelItem(0);
        QVERIFY(!node->icon(0).isNull());
        QVERIFY(node->icon(0).pixmap(treeIcon, 2.0).width() >= 2 * treeIcon.width());
        w->close();
        setPrompter(nullptr);
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestDesktop)
#include "test_desktop.moc"
