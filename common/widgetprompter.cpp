/*
 * Implements each prompt of the Prompter interface with Qt's stock dialogs and the desktop's URL
 * opener. Every method wraps its work in onUiThread, which runs it at once on the application's
 * thread or, from another thread, hands it to that thread and blocks until it returns. Dialogs are
 * parented by dialogParent to the active modal widget or the active window. Message boxes are also
 * widened by keepTitleWhole so the title bar text is not cut.
 */
#include "common/widgetprompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QSpacerItem>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

namespace {
// Runs fn on the thread that owns the QCoreApplication and returns its result. With no application
// object, or when already on that thread, fn is simply called. Otherwise a blocking queued call
// waits until the UI thread's event loop runs fn, so the references the lambda captures stay valid
// throughout. The result type must be default-constructible.
template <typename Fn>
auto onUiThread(Fn fn) -> decltype(fn())
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return fn();
    // Starts default-constructed because the queued lambda assigns it only when the UI thread gets
    // to run fn.
    decltype(fn()) result{};
    QMetaObject::invokeMethod(app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

// The title bar shows the box's title followed by the program's name; a box
// sized to a short message would cut it. A spacer across the box's layout keeps
// the box as wide as that text in a bold title font, with room for the title
// bar's icon and buttons.
void keepTitleWhole(QMessageBox &box, const QString &title)
{
    QString shown = title;
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && program != title)
        shown += QStringLiteral(" \u2014 ") + program;
    QFont bold = box.font();
    bold.setBold(true);
    // For example, a title and program name measuring 240 pixels in bold give a spacer 400 pixels
    // wide.
    const int width = QFontMetrics(bold).horizontalAdvance(shown) + 160;
    // The zero-height spacer goes in a new last row spanning every column, so it widens the box
    // without moving the icon, text or buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// A modal dialog that is already open comes first, so a new box stacks above it rather than behind
// it. activeWindow is null when no window of this program has focus, and the dialog is then
// unparented.
QWidget *dialogParent()
{
    if (QWidget *m = QApplication::activeModalWidget())
        return m;
    return QApplication::activeWindow();
}
} // namespace

int WidgetPrompter::messageBox(const QString &title, const QString &text, unsigned flags)
{
    return onUiThread([&]() -> int {
        QMessageBox box(dialogParent());
        box.setWindowTitle(title);
        box.setText(text);
        // Bits 4 to 7 of flags pick the icon and bits 0 to 3 pick the button set. Any value not
        // listed falls back to no icon, and to a single OK button in the next switch.
        switch (flags & 0xF0) {
        case msgbox::IconQuestion: box.setIcon(QMessageBox::Question); break;
        case msgbox::IconWarning: box.setIcon(QMessageBox::Warning); break;
        case msgbox::IconInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        QList<QPair<QMessageBox::StandardButton, int>> buttons;
        switch (flags & 0xF) {
        case msgbox::OkCancel: buttons = {{QMessageBox::Ok, msgbox::IdOk}, {QMessageBox::Cancel, msgbox::IdCancel}}; break;
        case msgbox::YesNo: buttons = {{QMessageBox::Yes, msgbox::IdYes}, {QMessageBox::No, msgbox::IdNo}}; break;
        default: buttons = {{QMessageBox::Ok, msgbox::IdOk}}; break;
        }
        QMessageBox::StandardButtons set;
        for (const auto &b : buttons)
            set |= b.first;
        box.setStandardButtons(set);
        // DefButton2 takes effect only with two buttons; with the lone OK, index 0 is used, so
        // buttons[def] is always in range.
        const int def = (flags & msgbox::DefButton2) && buttons.size() > 1 ? 1 : 0;
        box.setDefaultButton(buttons[def].first);
        // Escape and the title bar's close button act as the last button: Cancel, No or the lone
        // OK.
        box.setEscapeButton(buttons.last().first);
        keepTitleWhole(box, title);
        // exec returns the StandardButton value that was pressed, which the loop below maps back
        // to the msgbox id. Any value that matches no button gives the last button's id.
        const int pressed = box.exec();
        for (const auto &b : buttons)
            if (b.first == pressed)
                return b.second;
        return buttons.last().second;
    });
}

QStringList WidgetPrompter::openFiles(const QString &title, const QString &filter, const QString &dir)
{
    return onUiThread([&] { return QFileDialog::getOpenFileNames(dialogParent(), title, dir, filter); });
}

QString WidgetPrompter::saveFile(const QString &title, const QString &filter, const QString &proposed)
{
    // Overwriting is confirmed by the callers themselves where they must.
    return onUiThread([&] {
        return QFileDialog::getSaveFileName(dialogParent(), title, proposed, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    });
}

QString WidgetPrompter::inputText(const QString &title, const QString &label, const QString &initial, bool *ok)
{
    return onUiThread([&] { return QInputDialog::getText(dialogParent(), title, label, QLineEdit::Normal, initial, ok); });
}

QString WidgetPrompter::inputPassword(const QString &title, const QString &label, bool *ok)
{
    return onUiThread([&] { return QInputDialog::getText(dialogParent(), title, label, QLineEdit::Password, QString(), ok); });
}

bool WidgetPrompter::openTarget(const QString &target)
{
    // An empty target returns false without touching the UI thread.
    if (target.isEmpty())
        return false;
    return onUiThread([&] {
        // With the current directory as the working directory and AssumeLocalFile, a relative text
        // such as "model.pdm" becomes a local file URL resolved there, while a text with a scheme
        // stays the URL it names.
        return QDesktopServices::openUrl(QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile));
    });
}
