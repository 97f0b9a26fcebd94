#include "FolderThumbView.h"

#include <QListView>
#include <QVBoxLayout>

namespace kv {

const QString FolderThumbView::DesktopFolder = QStringLiteral("IEF_DESKTOP_FOLDER");
const QString FolderThumbView::DrivesFolder = QStringLiteral("IEF_DRIVES_FOLDER");

FolderThumbView::FolderThumbView(QWidget* parent) : QWidget(parent) {}
FolderThumbView::~FolderThumbView() = default;

QString FolderThumbView::folder() const { return m_folder; }
void FolderThumbView::setFolder(const QString& folder) { m_folder = folder; }
void FolderThumbView::browseForFolder() {}
void FolderThumbView::setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }
void FolderThumbView::goToParent() {}
int FolderThumbView::selectedIndex() const { return -1; }
QString FolderThumbView::currentFileName() const { return QString(); }
void FolderThumbView::selectByFileName(const QString&) {}
void FolderThumbView::setSelectedIndex(int) {}
void FolderThumbView::repaintView() { update(); }
void FolderThumbView::reread() {}
int FolderThumbView::entryCount() const { return 0; }
QString FolderThumbView::entryFileName(int) const { return QString(); }
bool FolderThumbView::entryIsFolder(int) const { return false; }
QListView* FolderThumbView::listView() const { return nullptr; }
FolderThumbModel* FolderThumbView::model() const { return nullptr; }
void FolderThumbView::showEvent(QShowEvent* event) { QWidget::showEvent(event); }
void FolderThumbView::readFolder() {}

} // namespace kv
