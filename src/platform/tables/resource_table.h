#pragma once
// The per-user resource table: one table file in the user's config folder
// ($XDG_CONFIG_HOME/auditdesk/resource.dbf) where windows keep what they
// remember between runs, one record per (type, id):
//
//   type C(12)  record type          ckval N(6)   check value of data
//   id   C(12)  record identifier    updated D    day the record was made
//   data M      the saved variables  readonly L   never to be changed
//
// The check value is checksum16 of the memo's stored bytes.

#include <QByteArray>
#include <QString>

namespace tables {

QString resource_table_path();
// Another file instead (tests); "" brings the user's file back.
void set_resource_table_path(const QString& path);
// Makes the file (empty, with the fields above) when it is missing. False
// when it can neither be found nor made.
bool ensure_resource_table();

// A 16-bit checksum of the bytes (CRC-16/CCITT-FALSE).
quint16 checksum16(const QByteArray& bytes);

}  // namespace tables
