// How the program sits on the desktop: Qt's own texts in the program's
// language and message boxes whose title is not cut.
#include "testenv.h"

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
#include <QTimer>

namespace {
// Runs inspect on the first modal dialog that opens, then closes it.
template <typename Fn>
void onNextModal(Fn inspect)
{
    QTimer::singleShot(0, [inspect] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(10, [inspect] { onNextModal(inspect); });
            return;
        }
        inspect(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
}

QStringList buttonTexts(QWidget *w)
{
    QStringList out;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        out << b->text().remove(QLatin1Char('&'));
    return out;
}
} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
    WidgetPrompter m_prompts;

private slots:
    void qtTranslationFollowsLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("file");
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
        const QString loaded = installQtTranslations(*QCoreApplication::instance(), QLocale(locale));
        QVERIFY2(!loaded.isEmpty(), "Qt's translations are not installed");
        QCOMPARE(QFileInfo(loaded).fileName(), file);
    }

    // The last translation installed wins: Chinese, as under a C locale.
    void messageBoxAndFileDialogSpeakChinese()
    {
        QVERIFY(!installQtTranslations(*QCoreApplication::instance(), QLocale::c()).isEmpty());
        QStringList buttons;
        onNextModal([&](QWidget *box) { buttons = buttonTexts(box); });
        m_prompts.messageBox(QStringLiteral("提示"), QStringLiteral("确认要删除吗?"), msgbox::OkCancel);
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));

        QString fileLabel, cancel;
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        onNextModal([&](QWidget *w) {
            if (auto *label = w->findChild<QLabel *>(QStringLiteral("fileNameLabel")))
                fileLabel = label->text();
            if (auto *box = w->findChild<QDialogButtonBox *>())
                cancel = box->button(QDialogButtonBox::Cancel)->text();
        });
        dialog.exec();
        QVERIFY2(fileLabel.contains(QStringLiteral("文件名")), qPrintable(fileLabel));
        QCOMPARE(cancel.remove(QLatin1Char('&')), QStringLiteral("取消"));
    }

    // The title bar shows "title — program"; the box is at least that wide.
    void messageBoxTitleIsNotCut()
    {
        QApplication::setApplicationDisplayName(QStringLiteral("Tabulorix数据字典阅读器"));
        const QString title = QStringLiteral("执行错误，请检查数据源配置");
        int boxWidth = 0, titleWidth = 0;
        onNextModal([&](QWidget *box) {
            QFont bold = box->font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(title + QStringLiteral(" \u2014 ")
                                                              + QApplication::applicationDisplayName());
            boxWidth = box->width();
        });
        m_prompts.messageBox(title, QStringLiteral("保存成功!"), msgbox::IconInformation);
        QVERIFY(titleWidth > 0);
        QVERIFY2(boxWidth >= titleWidth + 100, qPrintable(QStringLiteral("%1 < %2").arg(boxWidth).arg(titleWidth)));
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestDesktop)
#include "test_desktop.moc"
