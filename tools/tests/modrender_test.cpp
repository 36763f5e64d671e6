// The modrender tool as a process: the song's end, its arguments, and a WAV file that holds exactly what
// the game's mixer renders.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/module.h"
#include "audio/module_player.h"
#include "tools/module_writer.h"

namespace {

namespace fs = std::filesystem;

// Filled by Render: status stays -1 unless the child exits normally, and output holds standard
// output only, because Render discards standard error.
struct ToolRun {
    int status = -1;
    std::string output;
};

class ModrenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "modrender-XXXXXX").string();
        // mkdtemp creates the folder and overwrites the XXXXXX inside pattern's buffer, so folder_
        // receives the unique name each test works in.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Errors are swallowed, so a folder that is already gone or only partly removable does not
        // fail the test.
        fs::remove_all(folder_, ignored);
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // The tool's exit status and standard output.
    ToolRun Render(const std::string& arguments) const {
        ToolRun run;
        // ORBIT_MODRENDER is the tool's path from the build; the arguments pass through the shell
        // unquoted, and standard error is dropped so only the summary lines reach output.
        const std::string command = std::string(ORBIT_MODRENDER) + " " + arguments + " 2>/dev/null";
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
        const int status = pclose(pipe);
        // pclose returns a wait status; a child ended by a signal maps to -1, which matches no
        // status the tests expect.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    std::vector<std::uint8_t> Bytes(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        // Reads the whole file; a missing file gives an empty vector.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder_;
};

// A MOD of one order: one 64-row pattern at speed 6 with a looped square wave, 384 ticks long.
std::vector<std::uint8_t> OneOrderSong() {
    WriterSong song;
    song.name = "one order";
    song.channels = 4;
    song.patterns.push_back(EmptyPattern(64, 4));
    song.orders = {0};
    song.patterns[0].cells[0][0] = WriterCell{37, 1, 0, 0, 0};
    WriterSample square;
    square.name = "square";
    // 32 samples at +60 then 32 at -60 make one period, and a loop over all 64 keeps the note
    // sounding until the song ends.
    for (int i = 0; i < 64; i++) square.data.push_back(i < 32 ? 60 : -60);
    square.loopLength = 64;
    song.samples.push_back(square);
    return WriteMod(song);
}

// Parses the number after the first "name " in the output, e.g. "frames 338688" gives 338688. A
// missing name gives -2, which fails every bound the tests check.
long Field(const std::string& output, const std::string& name) {
    const size_t at = output.find(name + " ");
    return at == std::string::npos ? -2 : std::atol(output.c_str() + at + name.size() + 1);
}

TEST_F(ModrenderTest, UntilEndStopsAtTheEndOfASongOfOneOrder) {
    ASSERT_TRUE(SaveBytes(Path("one.mod"), OneOrderSong()));
    const ToolRun run = Render("--until-end " + Path("one.mod") + " " + Path("out.wav"));
    ASSERT_EQ(run.status, 0) << run.output;
    // The end falls inside the chunk of four ticks that reaches tick 384.
    EXPECT_GE(Field(run.output, "ended-at-tick"), 384) << run.output;
    EXPECT_LE(Field(run.output, "ended-at-tick"), 388) << run.output;
    // At 882 frames a tick, the latest allowed tick bounds the frames written: 388 × 882 =
    // 342,216.
    EXPECT_LE(Field(run.output, "frames"), 388L * 882) << run.output;
}

TEST_F(ModrenderTest, ASongSlotOutsideTheTableIsRefused) {
    ASSERT_TRUE(SaveBytes(Path("one.mod"), OneOrderSong()));
    // Every refused slot must exit with status 2 and leave no out.wav, checked on each pass.
    for (const char* slot : {"-1", "32", "-100000"}) {
        const ToolRun run = Render(std::string("--song ") + slot + " " + Path("one.mod") + " " + Path("out.wav"));
        EXPECT_EQ(run.status, 2) << slot;
        EXPECT_FALSE(fs::exists(Path("out.wav"))) << slot;
    }
    // Slot 1 on the same file still renders, so the refusals above come from the slot value, not
    // from the song.
    EXPECT_EQ(Render("--song 1 --seconds 1 " + Path("one.mod") + " " + Path("out.wav")).status, 0);
}

// What the mixer renders for `chunks` chunks of the module, stereo, or mono as the tool folds it.
std::vector<std::int16_t> Mixed(const std::string& path, int chunks, bool mono) {
    MusicInit();
    // Cleared before loading and again after freeing, so each call starts from empty slots.
    g_songSlots = SongSlots{};
    EXPECT_GE(LoadModule(path.c_str()), 0);
    SetRepeatSong(1);
    EXPECT_TRUE(PreparePlayer());
    std::vector<std::int16_t> out;
    for (int c = 0; c < chunks; c++) {
        const std::int16_t* chunk = MixFrames(kChunkFrames);
        for (int f = 0; f < kChunkFrames; f++) {
            if (mono) {
                // Left and right are summed as int before clamping, e.g. 20000 + 20000 = 40000 is
                // stored as 32767.
                out.push_back(std::int16_t(std::clamp(chunk[2 * f] + chunk[2 * f + 1], -32768, 32767)));
            } else {
                out.push_back(chunk[2 * f]);
                out.push_back(chunk[2 * f + 1]);
            }
        }
    }
    ReleasePlayer();
    // Frees the module that the load placed in slot 0.
    FreeModule(g_songSlots.songs[0]);
    g_songSlots = SongSlots{};
    return out;
}

TEST_F(ModrenderTest, TheFileHoldsTheMixersChunks) {
    const std::string music = std::string(ORBIT_RUNTIME_DIR) + "/data/music/music1.xm";
    for (const bool mono : {false, true}) {
        // Two seconds are 25 whole chunks (88,200 frames).
        ASSERT_EQ(Render(std::string(mono ? "--mono " : "") + "--seconds 2 " + music + " " + Path("out.wav")).status, 0);
        const std::vector<std::uint8_t> file = Bytes("out.wav");
        const std::vector<std::int16_t> samples = Mixed(music, 25, mono);
        // A 44-byte header, then 2 bytes a sample: stereo has 176,400 samples (44 + 352,800
        // bytes), mono 88,200 (44 + 176,400).
        ASSERT_EQ(file.size(), 44 + 2 * samples.size()) << mono;
        // Little-endian read; the top byte is widened to uint32_t before the shift by 24 so it
        // cannot overflow int.
        const auto u32 = [&](size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24; };
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
        // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
        // Offsets 22, 24 and 40 hold the channel count, sample rate and data size.
        EXPECT_EQ(u32(4), 36 + 2 * samples.size());
        EXPECT_EQ(file[22], mono ? 1 : 2);
        EXPECT_EQ(u32(24), 44100u);
        EXPECT_EQ(u32(40), 2 * samples.size());
        size_t differing = 0;
        for (size_t i = 0; i < samples.size(); i++)
            if (std::int16_t(file[44 + 2 * i] | file[45 + 2 * i] << 8) != samples[i]) differing++;
        EXPECT_EQ(differing, 0u) << mono;
    }
}

}  // namespace
