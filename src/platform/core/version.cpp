/*
 * Turns the AUDITDESK_VERSION macro into strings; the longer form builds on the shorter, so they
 * cannot disagree.
 */
#include "core/version.h"

#ifndef AUDITDESK_VERSION
#error "AUDITDESK_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace core {

QString program_version() { return QStringLiteral(AUDITDESK_VERSION); }

QString program_name_and_version() { return QStringLiteral("auditdesk ") + program_version(); }

}  // namespace core
