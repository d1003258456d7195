#pragma once
// A private folder per test and a fresh data session to open tables in.

#include "tables/session.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tables_test {

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        session_ = &tables::new_session();
    }
    void TearDown() override { tables::release_session(session_->id()); }

    QString path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    tables::Session& s() { return *session_; }

    QTemporaryDir dir_;
    tables::Session* session_ = nullptr;
};

}  // namespace tables_test
