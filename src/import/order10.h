#pragma once
// The accounting register import to a new server table (order10): the
// records of the register, placed as the local import places them, sent one
// row per record to a dbo table of the register layout.

#include "server/dialect.h"

#include <QList>
#include <QStringList>

namespace textimport {

class Importexp;

// pro, primo, num (key), parent, c_ss1, pole2, pole3, c_ss2..c_ss9, pole4..,
// da, net, otvet, inoe, oborus_d, kurs, oborus_k, vib, doc, mtext2.
// `poles` lists the pole columns from 4 on that the table keeps.
QList<server::ColumnDef> register_server_columns(int width, const QList<int>& poles);

void order10(Importexp& w);

}  // namespace textimport
