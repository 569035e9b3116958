// The open and save dialogs (Qt's own, not the desktop's), which leave the chosen file's
// folder current as the common dialogs do.
#include "platform/ui_internal.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cstdio>
#include <deque>
#include <string>

#include "platform/files.h"

namespace {

std::deque<std::string> queued_files;  // "\x01" marks a cancel

// Leaves the chosen file's folder as the current folder, as the common dialogs do.
bool take_file(const QString& path, char* name, int size) {
  QByteArray bytes = QFileInfo(path).absoluteFilePath().toLatin1();
  if (name == nullptr || size <= 0 || bytes.size() >= size) {
    fprintf(stderr, "File name too long: %s\n", bytes.constData());
    return false;  // a cut path would name another file
  }
  copy_out(bytes, name, size);
  QByteArray folder = QFileInfo(path).absolutePath().toLatin1();
  set_current_folder(folder.constData());
  return true;
}

bool file_dialog(Window* owner, bool save, const char* filter_name, const char* pattern,
                 const char* initial_dir, char* name, int size) {
  if (!queued_files.empty()) {
    std::string path = queued_files.front();
    queued_files.pop_front();
    if (path == "\x01") return false;
    return take_file(QString::fromLatin1(path.c_str()), name, size);
  }
  if (automatic()) return false;  // nobody to choose: as if cancelled
  QFileDialog dialog(owner && !owner->destroyed ? owner->top : nullptr);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setWindowTitle(save ? QStringLiteral("Save As") : QStringLiteral("Open"));
  QString filter = text_of(filter_name);
  if (!filter.contains(QLatin1Char('('))) filter += " (" + text_of(pattern) + ")";
  dialog.setNameFilter(filter);
  QString start = initial_dir && *initial_dir ? text_of(initial_dir) : QDir::currentPath();
  dialog.setDirectory(start);
  if (name && size > 0 && name[0]) dialog.selectFile(text_of(name));
  close_on_signal(&dialog, [](QDialog* d) { d->reject(); });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  return take_file(dialog.selectedFiles().first(), name, size);
}

}  // namespace

bool ui_open_file_dialog(Window* owner, const char* filter_name, const char* pattern,
                         const char* initial_dir, char* name, int size) {
  return file_dialog(owner, false, filter_name, pattern, initial_dir, name, size);
}

bool ui_save_file_dialog(Window* owner, const char* filter_name, const char* pattern,
                         const char* initial_dir, char* name, int size) {
  return file_dialog(owner, true, filter_name, pattern, initial_dir, name, size);
}

void ui_test_queue_file(const char* path) { queued_files.push_back(path ? path : "\x01"); }
