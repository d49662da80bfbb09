#pragma once
// One QApplication for a whole widget test program, made before the first
// test and gone after the last:
//
//   const auto *const kApplication =
//       ::testing::AddGlobalTestEnvironment(new zb::test::WidgetTestApplication);

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace zb::test {

class WidgetTestApplication : public ::testing::Environment {
public:
    // Several test files of one program may each register one: the first
    // makes the application, the others use it.
    void SetUp() override
    {
        if (QApplication::instance() == nullptr)
            application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "zb_widget_tests";
    char *argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

}  // namespace zb::test
