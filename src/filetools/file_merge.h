#pragma once
// Merging text files: each source's bytes, unchanged, then CR LF, appended
// to a target file the user picked.

#include <QString>
#include <QStringList>

namespace filetools {

struct MergeRequest {
    QString folder;  // the page's folder box: relative targets resolve there
    QString type_mask;  // the page's type box; only "*.txt" merges
    bool sub_folders = false;  // the page's sub-folder box (in and out: cleared with 2+ marked)
    QStringList marked;  // t_list
    QStringList found;  // t_list2: every entry of the last search
    QString target;  // the chosen target file; "" (Cancel) ends
};

struct MergeResult {
    int appended = 0;  // files appended
    QString target;  // the file written ("Untitled" replaced by a unique name)
    bool clear_sub_folders = false;  // the caller clears its sub-folder box
};

// Appends the bytes of each source and CR LF to target (made when missing).
// Answers how many were appended; a source that cannot be read is reported
// and left out.
int append_files(const QStringList& sources, const QString& target);

// The merge button, with its messages; opens the target in a text editor
// when anything was appended (open_editor false: tests leave it closed).
MergeResult merge_files(MergeRequest request, bool open_editor = true);

}  // namespace filetools
