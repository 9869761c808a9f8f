// Qt's own file dialog for saving, application-modal; the layer's nested
// loop keeps the program's messages flowing while it is open. Qt's widget
// dialog rather than a desktop portal's, so that its overwrite question is
// always asked and the answer is known.
#include "qt_filedlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "../../pmdlg.h"
#include "../driver.h"

namespace {

// The directory the user chose last, for the next dialog of this run.
QString& LastDirectory()
{
    static auto* dir = new QString(QDir::currentPath());
    return *dir;
}

}  // namespace

void QtShowFileDialog(ULONG idDlg, HWND, const char* pszTitle, const char* pszFilter, const char* pszName)
{
    auto* dialog = new QFileDialog(nullptr, QString::fromUtf8(pszTitle));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (*pszFilter)
        dialog->setNameFilter(QString::fromUtf8(pszFilter));
    const QString name = QString::fromUtf8(pszName);
    const QFileInfo proposed(name);
    dialog->setDirectory(name.contains('/') ? proposed.absolutePath() : LastDirectory());
    dialog->selectFile(proposed.fileName());
    // Qt asks before an existing file is chosen; a file that exists when
    // the dialog is accepted was agreed to be replaced.
    QObject::connect(dialog, &QFileDialog::finished, [idDlg, dialog](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) {
            HostFileDialogDismissed(idDlg, DID_CANCEL, "", false);
            return;
        }
        const QFileInfo chosen(files.first());
        LastDirectory() = chosen.absolutePath();
        HostFileDialogDismissed(idDlg, DID_OK, chosen.absoluteFilePath().toUtf8().constData(), chosen.exists());
    });
    dialog->show();
}
