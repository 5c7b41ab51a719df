// A main window connected to a simulated reader on COM3 whose tag holds a finished run,
// working in a scratch folder made the current one ("MemoryDump.txt" goes there).
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/weakref.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/CMainFrame.h"
#include "reader/CReader.h"
#include "sim/Simulator.h"
#include "tests/support/ComMapping.h"
#include "tests/support/ToolkitWait.h"

namespace kest::test {

class LoggedRunWindow : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kest-results-window-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_NE(::getcwd(previousDir, sizeof previousDir), nullptr);
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        BeforeWindow();

        kest::sim::Options options;
        options.preset = kest::sim::TagPreset::Logged;
        sim = std::make_unique<kest::sim::Simulator>(options);
        ASSERT_TRUE(sim->Start());
        com.MapAllAway();
        com.Map(3, sim->DevicePath());
        frame = new kest::ui::CMainFrame(nullptr);
        frame->Show();
        frame->Reader().SetDelayFunction([](unsigned) {});
        ASSERT_TRUE(frame->Reader().Scan(3));
        frame->ShowConnected(true);
    }

    void TearDown() override {
        wxWeakRef<wxFrame> alive(frame);
        frame->Close(true);
        EXPECT_TRUE(PumpUntil([&] { return !alive; }, 10000));
        sim->Stop();
        EXPECT_EQ(::chdir(previousDir), 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // What a test sets up before the window is made (the window reads its settings then).
    virtual void BeforeWindow() {}

    void SelectPage(int page) {
        frame->m_notebook->SetSelection(page);
        wxTheApp->Yield(true);
    }

    ComMapping com;
    std::string folder;
    char previousDir[4096] = {};
    std::unique_ptr<kest::sim::Simulator> sim;
    kest::ui::CMainFrame* frame = nullptr;
};

}  // namespace kest::test
