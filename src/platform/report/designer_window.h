#pragma once
// The report designer's stand-in: a modal inspector of one report
// definition. It lists the definition's objects (kind, band, expression,
// position, size, font), lets the user edit the expression, position, size
// and font, and writes the edited definition back over the one it was opened
// on ("save") or to a file of the user's choice ("save as", which leaves the
// opened one as it was).
//
// Opened by name ("ReportDesigner") with the definition's path; run modal it
// returns when closed. Closing with edits not yet saved asks whether to save
// them into the definition.

#include "core/value.h"
#include "ui/form.h"

#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace report {

// The kind of a definition record as the inspector names it.
QString object_kind(int objtype, int objcode);
// The name of a band by its OBJCODE.
QString band_name(int objcode);

class DesignerWindow : public ui::Form {
    Q_OBJECT
public:
    // The columns of the object list.
    enum Column {
        col_kind,
        col_band,
        col_expr,
        col_vpos,
        col_hpos,
        col_width,
        col_height,
        col_font,
        col_fontsize,
        col_fontstyle,
        col_count
    };

    DesignerWindow();
    ~DesignerWindow() override;

    // Reads the definition (all 75 fields of every record); core::Error when
    // it cannot be opened.
    void load(const QString& definition_path);
    const QString& definition_path() const { return path_; }

    QTableWidget* grdObjects = nullptr;  // one row per object (the header record is not listed)
    QPushButton* cmdSave = nullptr;  // "Сохранить": back into the definition
    QPushButton* cmdSaveAs = nullptr;  // "Сохранить как..."
    QPushButton* cmdClose = nullptr;  // "Закрыть"
    QLabel* lblFile = nullptr;

    int object_count() const { return int(rows_.size()); }
    // The record (0-based in the definition) shown in list row `row`.
    int record_of_row(int row) const { return rows_[size_t(row)]; }
    // A field of record `record` as edited so far.
    core::Value value(int record, const QString& field) const;
    bool modified() const { return modified_; }

    // Writes the edited definition, every record, as a new table at path
    // (".frx" added when it has no extension; a table there is replaced).
    // core::Error when it cannot be written.
    void save_as(const QString& path);
    // Writes the edited definition back over the one it was opened on: the
    // records go to a new table beside it first, which then takes its place,
    // so a failure leaves the definition as it was and no stray file behind.
    // core::Error when it cannot be written.
    void save();
    // Saves back; false when saving failed (said).
    bool cmdSave_click();
    // Asks for a name and saves; false when the user gave none or saving failed (said).
    bool cmdSaveAs_click();

    // Where "save as" asks for the file name; tests replace it. Empty: cancelled.
    using NamePicker = std::function<QString(QWidget* parent, const QString& start)>;
    static void set_name_picker(NamePicker picker);

protected:
    bool Init(const std::vector<core::Value>& args) override;
    bool QueryUnload() override;

private:
    void fill();
    void cell_edited(int row, int column);
    // Writes every record as a new table at target (memo file beside it).
    void write_table(const QString& target) const;

    QString path_;
    std::vector<std::vector<core::Value>> records_;  // in frx_fields() order
    std::vector<int> rows_;  // list row -> record
    std::vector<int> band_of_;  // record -> band OBJCODE (-1 none)
    bool modified_ = false;
    bool filling_ = false;
};

}  // namespace report
