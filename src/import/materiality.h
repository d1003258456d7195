#pragma once
// The materiality distribution: the trial balance's debit and credit
// materiality amounts written onto the postings of a journal whose debit or
// credit account is listed, for postings dated within the window's period.
// Locally on a journal table of data session 1 (the register table just
// imported, or a table file the user picks; never the shared t_trud), on
// the server on a journal table chosen in importsql.

#include <QHash>
#include <QString>

namespace tables {
class Cursor;
}

namespace textimport {

class DistributionControls;

// The trial balance: account (trimmed) -> amounts, the first row of an
// account by record order; later rows of the same account are counted.
struct TrialBalance {
    struct Amounts {
        double debit = 0, credit = 0;
    };
    QHash<QString, Amounts> accounts;
    QStringList order;  // accounts in record order, once each
    int duplicates = 0;
};
// Error when the table lacks schot, oborus_d or oborus_k.
TrialBalance read_trial_balance(tables::Cursor& c);

// Makes the table the journal: its alias in Label7, its fields in the five lists.
void list_journal_fields(DistributionControls& w, tables::Cursor& journal);
// Opens a table file in data session 1 as the journal (false with a message
// when it cannot be opened or is the shared t_trud).
bool open_journal(DistributionControls& w, const QString& path);

// The Click of Command1.
void materiality(DistributionControls& w);

}  // namespace textimport
