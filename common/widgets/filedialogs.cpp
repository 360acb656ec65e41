/*
 * Builds a QFileDialog for each request, runs it and returns the one path chosen. Each public
 * function sets the mode first, then lets prepare() switch to Qt's own widgets, lay the Slovak
 * columns over the file model and tie the column widths to the loading of folders; chosen() comes
 * last and blocks until the user answers.
 */
#include "common/widgets/filedialogs.h"

#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStyleOptionViewItem>
#include <QTreeView>

namespace {

// The order is that of the columns in QFileSystemModel, whose column numbers are compared with
// these.
enum Column {
    NameColumn,
    SizeColumn,
    KindColumn,
    DateColumn
};

// The columns of the file list in Slovak, whatever language the session speaks.
class SlovakFileColumns final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // File details come from the file model itself, so the index is mapped back to it. Names,
        // and roles other than the text shown, pass through unchanged.
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == NameColumn)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case SizeColumn:
            return info.isDir() ? QString() : sizeText(info.size());
        case KindColumn:
            return kindText(info);
        case DateColumn:
            return m_slovak.toString(info.lastModified(), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // Steps of 1024, with one decimal in Slovak notation: 1536 bytes give "1,5 kB". The loop stops
    // at TB, the last unit in the table, however large the number is.
    QString sizeText(qint64 bytes) const
    {
        if (bytes < 1024)
            return QStringLiteral("%1 B").arg(bytes);
        const char *units[] = {"kB", "MB", "GB", "TB"};
        double size = bytes / 1024.0;
        int unit = 0;
        for (; size >= 1024 && unit < 3; ++unit)
            size /= 1024;
        return m_slovak.toString(size, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
    }

    static QString kindText(const QFileInfo &info)
    {
        // Asked before the suffix, as a folder's name may contain a dot too. For files only the
        // part after the last dot counts: "a.tar.gz" is shown as "Súbor GZ".
        if (info.isDir())
            return QStringLiteral("Priečinok");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Súbor") : QStringLiteral("Súbor %1").arg(suffix.toUpper());
    }

    const QLocale m_slovak{QLocale::Slovak, QLocale::Slovakia};
};

// The widest of a column's texts in the folder shown, its title included.
int columnWidth(QTreeView *list, int column)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    int width = list->header()->sectionSizeHint(column);
    const QModelIndex folder = list->rootIndex();
    // Asks the delegate about every row of the folder, also those scrolled out of view.
    for (int row = 0; row < list->model()->rowCount(folder); ++row)
        width = qMax(width, list->itemDelegate()->sizeHint(option, list->model()->index(row, column, folder)).width());
    return width;
}

// Once the folder is read, each column takes the room of its widest text and the dialog
// widens until its list shows every column whole.
void widenForColumns(QFileDialog &dialog, QTreeView *list)
{
    auto *files = dialog.findChild<QFileSystemModel *>();
    if (!files)
        return;
    // Runs again for each folder loaded; the dialog only grows and is never narrowed again. With
    // the dialog as context, the connection ends with it, so the captured reference is not used
    // afterwards.
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog, [&dialog, list] {
        QHeaderView *header = list->header();
        for (int column : {SizeColumn, KindColumn, DateColumn})
            header->resizeSection(column, columnWidth(list, column));
        const int missing = header->length() - list->viewport()->width();
        if (missing > 0)
            dialog.resize(dialog.width() + missing, dialog.height());
    });
}

QString chosen(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}   // namespace

void FileDialogs::prepare(QFileDialog &dialog)
{
    // Must come first: the proxy model and the tree view belong to Qt's own widgets, which a
    // native dialog does not have.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new SlovakFileColumns(&dialog));
    if (auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView")))
        widenForColumns(dialog, list);
}

QString FileDialogs::openFileName(QWidget *parent, const QString &title, const QString &folder, const QString &filter)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    prepare(dialog);
    return chosen(dialog);
}

QString FileDialogs::saveFileName(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                                  QFileDialog::Options options)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // setOptions() replaces the whole set, so it has to stand before prepare(), which adds
    // DontUseNativeDialog to it; the other way round that option would be lost.
    dialog.setOptions(options);
    prepare(dialog);
    return chosen(dialog);
}

QString FileDialogs::existingFolder(QWidget *parent, const QString &title, const QString &folder)
{
    QFileDialog dialog(parent, title, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    prepare(dialog);
    return chosen(dialog);
}
