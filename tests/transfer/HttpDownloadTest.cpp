#include "EngineRecorder.h"
#include "LocalHttpServer.h"
#include "SilentServer.h"
#include "TempDir.h"
#include "WebCopyRun.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <thread>

using namespace quorvel;

namespace {

using Events = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr std::int64_t kServerTime = 1700000000; // 2023-11-14 22:13:20 GMT
const TDateTime kServerDate = SystemTimeToDate(TDateFields{2023, 11, 14, 22, 13, 20, 0});

// One engine with one HTTP job into a temporary folder, run on the test thread.
class HttpDownloadTest : public ::testing::Test {
protected:
    HttpDownloadTest() : rec(engine) {
        engine.ShowDialog = false;
        job = engine.Items().Add();
        job->TargetDir = QString::fromStdString(dir.Slash());
    }

    void Fetch(const std::string& path) {
        job->URL = QString::fromStdString(server.Url(path));
        RunJobs(engine);
    }

    HttpReply Dated(std::optional<std::int64_t> when = kServerTime) {
        HttpReply reply;
        reply.lastModified = when;
        return reply;
    }

    LocalHttpServer server;
    TempDir dir;
    TWebCopy engine;
    EngineRecorder rec;
    TWebCopyItem* job;
};

TEST_F(HttpDownloadTest, StatusesBelow300PassAndFromThereOnFail) {
    HttpReply reply;
    reply.status = 299;
    server.ServeBytes("/ok299.bin", "data", reply);
    Fetch("/ok299.bin");
    EXPECT_TRUE(job->CopySucceeded);
    EXPECT_EQ(ReadFile(dir / "ok299.bin"), "data");

    server.ServeStatus("/moved.bin", 300);
    Fetch("/moved.bin");
    EXPECT_FALSE(job->CopySucceeded);
    EXPECT_EQ(rec.EventsOf("Error")[0], "Error 300");
}

TEST_F(HttpDownloadTest, NotFoundReportsTheStatusAndLeavesAnExistingFileAlone) {
    server.ServeStatus("/a.cab", 404);
    WriteFile(dir / "a.cab", "old package");
    Fetch("/a.cab");
    EXPECT_EQ(rec.Events(), (Events{"FileStart 0", "Error 404", "ErrorInfo 404 Returned http error code 404",
                                    "FileDone 0", "CopyDone"}));
    EXPECT_EQ(ReadFile(dir / "a.cab"), "old package");
}

TEST_F(HttpDownloadTest, UnreachableServerIsUrlNotFoundWithCredentialsInTheUrl) {
    engine.ProxyUserID = "user";
    engine.ProxyPassword = "secret";
    job->URL = "http://127.0.0.1:1/x.cab";
    RunJobs(engine);
    EXPECT_EQ(rec.Events(), (Events{"FileStart 0", "URLNotFound http://user:secret@127.0.0.1:1/x.cab",
                                    "FileDone 0", "CopyDone"}));
    EXPECT_FALSE(fs::exists(dir / "x.cab"));
}

TEST_F(HttpDownloadTest, CredentialsAreOfferedToTheServer) {
    std::string authorization;
    server.Server().Get("/auth.bin", [&](const httplib::Request& req, httplib::Response& res) {
        authorization = req.get_header_value("Authorization");
        res.set_content("ok", "application/octet-stream");
    });
    engine.ProxyUserID = "user";
    engine.ProxyPassword = "secret";
    Fetch("/auth.bin");
    EXPECT_TRUE(job->CopySucceeded);
    EXPECT_EQ(authorization, "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(HttpDownloadTest, TextsAreExactWithAFakeClock) {
    std::uint32_t calls = 0;
    TWebCopyRun::SetTickSource(engine, [&calls] { return calls++ == 0 ? 5000u : 5000u + 1999u; });
    engine.ShowTime = true;
    engine.ShowCompletion = true;
    server.ServeBytes("/data.bin", std::string(10000, 'd'));
    Fetch("/data.bin");
    const TProgressWindowSnapshot s = rec.AtDone();
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    EXPECT_EQ(Text(s.FileLabel.Caption), "File : data.bin from " + host);
    EXPECT_EQ(Text(s.ProgressLabel.Caption), "Progress : 10.00 Kb of 10.00 Kb");
    // 10000 bytes in 1999 + 1 ms.
    EXPECT_EQ(Text(s.RateLabel.Caption), "Transfer rate : 5.00 Kb/sec");
    EXPECT_EQ(Text(s.TimeLabel.Caption), "Estimated time left : 0 sec.");
    EXPECT_EQ(Text(s.Caption), "Downloading : 100% completed");
    EXPECT_EQ(s.ProgressBar.Position, 100);
    const auto progress = rec.Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (std::pair<std::uint64_t, std::uint64_t>(10000, 10000)));
}

// Lines are made afresh whenever a caption or an amount changes, also when
// the same thread runs the same amounts with other captions.
TEST_F(HttpDownloadTest, TextsFollowChangedCaptionsBetweenRuns) {
    std::uint32_t calls = 0;
    TWebCopyRun::SetTickSource(engine, [&calls] { return calls++ % 2 == 0 ? 5000u : 5000u + 1999u; });
    server.ServeBytes("/data.bin", std::string(10000, 'd'));
    Fetch("/data.bin");
    EXPECT_EQ(Text(rec.AtDone().ProgressLabel.Caption), "Progress : 10.00 Kb of 10.00 Kb");
    engine.DlgProgressLabel = "Done:";
    engine.DlgFileOfLabel = "/";
    engine.DlgRateLabel = "Speed:";
    engine.DlgTimeLabel = "Left:";
    Fetch("/data.bin");
    const TProgressWindowSnapshot s = rec.AtDone();
    EXPECT_EQ(Text(s.ProgressLabel.Caption), "Done: 10.00 Kb / 10.00 Kb");
    EXPECT_TRUE(Text(s.RateLabel.Caption).starts_with("Speed: ")) << Text(s.RateLabel.Caption);
    EXPECT_TRUE(Text(s.TimeLabel.Caption).starts_with("Left: ")) << Text(s.TimeLabel.Caption);
    server.ServeBytes("/more.bin", std::string(20000, 'd'));
    Fetch("/more.bin");
    EXPECT_EQ(Text(rec.AtDone().ProgressLabel.Caption), "Done: 20.00 Kb / 20.00 Kb");
}

TEST_F(HttpDownloadTest, FileLineCountsActiveJobsWhenTheListHasSeveral) {
    engine.ShowServer = false;
    engine.Items().Add()->Active = false;
    server.ServeBytes("/one.bin", "1");
    Fetch("/one.bin");
    EXPECT_EQ(Text(rec.AtDone().FileLabel.Caption), "File : 1 of 1 : one.bin");
}

TEST_F(HttpDownloadTest, WithoutContentLengthTheBarStaysAndTheSizeRuns) {
    HttpReply reply;
    reply.contentLength = false;
    server.ServeBytes("/chunked.bin", std::string(5000, 'c'), reply);
    Fetch("/chunked.bin");
    EXPECT_TRUE(job->CopySucceeded);
    const TProgressWindowSnapshot s = rec.AtDone();
    EXPECT_EQ(s.ProgressBar.Position, 0);
    EXPECT_EQ(Text(s.ProgressLabel.Caption), "Progress : 5.00 Kb");
    for (const auto& [size, total] : rec.Progress())
        EXPECT_EQ(total, 0u);
    EXPECT_EQ(fs::file_size(dir / "chunked.bin"), 5000u);
}

// An empty body, announced as such or ending cleanly without a length, is an
// empty file: the job succeeds and the file replaces the previous one (a
// caller that wants no empty file refuses it in OnVerifyFile).
TEST_F(HttpDownloadTest, EmptyBodyIsAnEmptyFile) {
    HttpReply chunked;
    chunked.contentLength = false;
    server.ServeBytes("/empty.bin", "");
    server.ServeBytes("/chunked.bin", "", chunked);
    for (const std::string name : {"empty.bin", "chunked.bin"}) {
        WriteFile(dir / name, "previous");
        Fetch("/" + name);
        EXPECT_TRUE(job->CopySucceeded);
        EXPECT_EQ(rec.Progress().back(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
        EXPECT_EQ(ReadFile(dir / name), "");
    }
    EXPECT_TRUE(rec.EventsOf("Error").empty());
}

TEST_F(HttpDownloadTest, CopyNewerOnlySkipsEqualAndOlderServerCopies) {
    server.ServeBytes("/p.cab", "new", Dated());
    job->CopyNewerOnly = true;
    for (TDateTime local : {kServerDate, kServerDate + 1}) {
        job->FileDate = local;
        Fetch("/p.cab");
        EXPECT_TRUE(job->NoNewFile);
        EXPECT_FALSE(job->CopySucceeded);
        EXPECT_DOUBLE_EQ(job->NewDate, kServerDate);
        EXPECT_FALSE(fs::exists(dir / "p.cab"));
    }
    EXPECT_EQ(rec.EventsOf("NoNewFile"), (Events{"NoNewFile p.cab", "NoNewFile p.cab"}));

    job->FileDate = kServerDate - 1;
    Fetch("/p.cab");
    EXPECT_FALSE(job->NoNewFile);
    EXPECT_TRUE(job->CopySucceeded);
    EXPECT_DOUBLE_EQ(job->NewDate, kServerDate);
    EXPECT_EQ(ReadFile(dir / "p.cab"), "new");
}

TEST_F(HttpDownloadTest, WithoutADateCheckTheDateComesBackUnchanged) {
    server.ServeBytes("/p.cab", "new", Dated());
    job->FileDate = 42;
    Fetch("/p.cab");
    EXPECT_EQ(job->NewDate, 42);
}

TEST_F(HttpDownloadTest, DateCheckHandlerDecidesInsteadOfCopyNewerOnly) {
    server.ServeBytes("/p.cab", "new", Dated());
    job->CopyNewerOnly = true;
    job->FileDate = kServerDate + 10; // would be skipped without the handler
    std::vector<TDateTime> seen;
    bool allow = true;
    engine.OnFileDateCheck = [&](TWebCopy*, int idx, TDateTime newdate, bool& permit) {
        EXPECT_EQ(idx, 0);
        EXPECT_TRUE(permit);
        seen.push_back(newdate);
        permit = allow;
    };
    Fetch("/p.cab");
    EXPECT_TRUE(job->CopySucceeded);
    EXPECT_EQ(ReadFile(dir / "p.cab"), "new");

    fs::remove(dir / "p.cab");
    allow = false;
    Fetch("/p.cab");
    EXPECT_FALSE(job->CopySucceeded);
    EXPECT_FALSE(job->NoNewFile);
    EXPECT_FALSE(fs::exists(dir / "p.cab"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[0], kServerDate);
    EXPECT_TRUE(rec.EventsOf("NoNewFile").empty());
}

// Every form of HTTP date a server may send reaches the date check as the
// same instant; only a value that is no date fails the job.
TEST_F(HttpDownloadTest, EveryHttpDateFormReachesTheDateCheck) {
    const TDateTime expected = SystemTimeToDate(TDateFields{1994, 11, 6, 8, 49, 37, 0});
    const char* const forms[] = {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                                 "Sun Nov  6 08:49:37 1994", "Sun, 6 Nov 1994 08:49:37 GMT",
                                 "Sun, 06 nov 1994 08:49:37 GMT"};
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        const std::string path = "/form" + std::to_string(i) + ".cab";
        const std::string value = forms[i];
        server.Server().Get(path, [value](const httplib::Request&, httplib::Response& res) {
            res.set_header("Last-Modified", value);
            res.set_content("x", "application/octet-stream");
        });
    }
    server.Server().Get("/nodate.cab", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Last-Modified", "last Tuesday");
        res.set_content("x", "application/octet-stream");
    });
    std::vector<TDateTime> seen;
    engine.OnFileDateCheck = [&](TWebCopy*, int, TDateTime newdate, bool&) { seen.push_back(newdate); };
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        SCOPED_TRACE(forms[i]);
        seen.clear();
        Fetch("/form" + std::to_string(i) + ".cab");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_DOUBLE_EQ(seen[0], expected);
        EXPECT_TRUE(job->CopySucceeded);
    }
    seen.clear();
    Fetch("/nodate.cab");
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(job->CopySucceeded);
    EXPECT_EQ(rec.EventsOf("Error ").back(), "Error 9");
}

TEST_F(HttpDownloadTest, CancelFromTheDateCheckKeepsAnExistingFile) {
    server.ServeBytes("/p.cab", "newer package", Dated());
    WriteFile(dir / "p.cab", "installed");
    engine.OnFileDateCheck = [](TWebCopy* sender, int, TDateTime, bool&) { sender->CancelTransfers(); };
    Fetch("/p.cab");
    EXPECT_EQ(ReadFile(dir / "p.cab"), "installed");
    EXPECT_EQ(rec.Events(), (Events{"FileStart 0", "CopyDone"}));
}

TEST_F(HttpDownloadTest, MissingLastModifiedDuringADateCheckIsAnErrorAndTheRunGoesOn) {
    server.ServeBytes("/undated.cab", "x");
    job->CopyNewerOnly = true;
    Fetch("/undated.cab");
    const std::string url = server.Url("/undated.cab");
    EXPECT_EQ(rec.Events(),
              (Events{"FileStart 0", "Error 9", "ErrorInfo 9 No valid modification date from server " + url,
                      "FileDone 0", "CopyDone"}));
    EXPECT_FALSE(fs::exists(dir / "undated.cab"));
}

TEST_F(HttpDownloadTest, TargetPathFromFolderAndName) {
    server.ServeBytes("/dl/pkg.cab", "p");
    // A folder without its trailing separator, created on the way.
    job->TargetDir = QString::fromStdString((dir / "new" / "sub").string());
    Fetch("/dl/pkg.cab");
    EXPECT_EQ(ReadFile(dir / "new" / "sub" / "pkg.cab"), "p");
    EXPECT_EQ(Text(engine.LastTargetFile()), (dir / "new" / "sub" / "pkg.cab").string());

    job->TargetDir = QString::fromStdString(dir.Slash());
    job->TargetFilename = "renamed.cab";
    Fetch("/dl/pkg.cab");
    EXPECT_EQ(ReadFile(dir / "renamed.cab"), "p");
    EXPECT_EQ(Text(engine.LastTargetDir()), dir.Slash());
}

TEST_F(HttpDownloadTest, OverwriteCanBeRefused) {
    server.ServeBytes("/p.cab", "new");
    WriteFile(dir / "p.cab", "old");
    std::vector<std::string> asked;
    bool allow = false;
    engine.OnCopyOverWrite = [&](TWebCopy*, const QString& target, bool& permit) {
        asked.push_back(Text(target));
        permit = allow;
    };
    Fetch("/p.cab");
    EXPECT_EQ(ReadFile(dir / "p.cab"), "old");
    EXPECT_FALSE(job->CopySucceeded);
    EXPECT_TRUE(rec.EventsOf("Error").empty());
    allow = true;
    Fetch("/p.cab");
    EXPECT_EQ(ReadFile(dir / "p.cab"), "new");
    EXPECT_EQ(asked, (std::vector<std::string>{(dir / "p.cab").string(), (dir / "p.cab").string()}));
}

TEST_F(HttpDownloadTest, UncreatableTargetIsError3) {
    server.ServeBytes("/p.cab", "new");
    WriteFile(dir / "blocker", "a file where a folder should be");
    job->TargetDir = QString::fromStdString((dir / "blocker" / "sub").string() + "/");
    Fetch("/p.cab");
    const std::string target = (dir / "blocker" / "sub").string() + "/p.cab";
    EXPECT_EQ(rec.EventsOf("Error"), (Events{"Error 3", "ErrorInfo 3 Cannot create file " + target}));
    EXPECT_FALSE(job->CopySucceeded);
}

TEST_F(HttpDownloadTest, DroppedConnectionIsAFailureNotASuccess) {
    server.ServeTruncated("/cut.cab", 100000, std::string(5000, 'c'));
    Fetch("/cut.cab");
    EXPECT_FALSE(job->CopySucceeded);
    const Events errors = rec.EventsOf("Error ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0], "Error 0");
    EXPECT_EQ(rec.Events().back(), "CopyDone");
}

TEST_F(HttpDownloadTest, StalledServerEndsInAnError) {
    server.ServeStall("/stall.cab", 100000, "abc");
    Fetch("/stall.cab");
    EXPECT_FALSE(job->CopySucceeded);
    EXPECT_EQ(rec.EventsOf("Error ").size(), 1u);
}

// A file that cannot grow (a file-size limit, as a full disk would) is a
// write failure, and the previous file stays.
TEST_F(HttpDownloadTest, WriteFailureIsReportedAndThePreviousFileStays) {
    server.ServeBytes("/big.bin", std::string(300000, 'b'));
    WriteFile(dir / "big.bin", "previous");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Fetch("/big.bin");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    const std::string target = (dir / "big.bin").string();
    EXPECT_EQ(rec.EventsOf("Error"), (Events{"Error 8", "ErrorInfo 8 Error writing to file " + target}));
    EXPECT_FALSE(job->CopySucceeded);
    EXPECT_EQ(ReadFile(dir / "big.bin"), "previous");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// A cancel from another thread ends a download that waits on the server (in
// the connect, for the headers, or for the body) soon, without reporting a
// failure, and leaves an existing file untouched.
TEST_F(HttpDownloadTest, CancelEndsEveryWaitOnTheServerWithoutAnError) {
    server.ServeStall("/mid.cab", 100000, "abc");
    server.ServeStall("/first.cab", 100000, "");
    SilentServer silent(SilentServer::kNeverAnswers);
    SilentServer hanging(SilentServer::kConnectHangs);
    WriteFile(dir / "mid.cab", "installed");
    WriteFile(dir / "first.cab", "installed");
    const struct {
        std::string url;
        std::string file;
        std::optional<std::string> content;
    } cases[] = {
        {server.Url("/mid.cab"), "mid.cab", "installed"},
        {server.Url("/first.cab"), "first.cab", "installed"},
        {silent.Url("/silent.cab"), "silent.cab", std::nullopt},
        {hanging.Url("/hanging.cab"), "hanging.cab", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EngineRecorder events(engine);
        job->URL = QString::fromStdString(c.url);
        const auto start = std::chrono::steady_clock::now();
        std::thread canceller([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            engine.CancelTransfers();
        });
        RunJobs(engine);
        canceller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(events.Events(), (Events{"FileStart 0", "CopyDone"}));
        EXPECT_FALSE(job->CopySucceeded);
        if (c.content)
            EXPECT_EQ(ReadFile(dir / c.file), *c.content);
        else
            EXPECT_FALSE(fs::exists(dir / c.file));
    }
}

TEST_F(HttpDownloadTest, FolderAndNameWorkInEitherSeparatorSpelling) {
    server.ServeBytes("/p.cab", "new");
    std::vector<std::string> asked;
    engine.OnCopyOverWrite = [&](TWebCopy*, const QString& target, bool&) { asked.push_back(Text(target)); };
    const struct {
        std::string targetDir;
        std::string targetFilename;
        std::string expected;
    } cases[] = {
        {dir.Slash() + "a\\b\\", "", "a/b/p.cab"},
        {dir.Slash() + "a/b/", "", "a/b/p.cab"},
        {dir.Slash() + "a\\b", "c\\q.cab", "a/b/c/q.cab"},
        {dir.Slash() + "a/b", "c/q.cab", "a/b/c/q.cab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targetDir + " " + c.targetFilename);
        job->TargetDir = QString::fromStdString(c.targetDir);
        job->TargetFilename = QString::fromStdString(c.targetFilename);
        asked.clear();
        const bool existed = fs::exists(dir / c.expected);
        Fetch("/p.cab");
        EXPECT_TRUE(job->CopySucceeded);
        EXPECT_EQ(ReadFile(dir / c.expected), "new");
        EXPECT_EQ(Text(engine.LastTargetFile()), dir.Slash() + c.expected);
        // The overwrite question is asked exactly when the real file exists.
        EXPECT_EQ(asked,
                  existed ? std::vector<std::string>{dir.Slash() + c.expected} : std::vector<std::string>{});
    }
    // No file or folder with a "\" in its name was made.
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().string().find('\\'), std::string::npos) << entry.path();
}

// A server that sends half the file and then nothing more. With a clock that
// never moves every block falls in one tick: a progress handler still reads
// its own block's bar and progress line, and while the transfer waits the
// window shows the last block that arrived, title and rate included.
TEST_F(HttpDownloadTest, StalledTransferShowsTheLastBlockThatArrived) {
    server.ServeStall("/half.cab", 800000, std::string(400000, 'h'));
    job->URL = QString::fromStdString(server.Url("/half.cab"));
    TWebCopyRun::SetTickSource(engine, [] { return 5000u; });
    engine.ShowCompletion = true;
    std::atomic<int> behind{0};
    std::atomic<std::uint64_t> latest{0};
    engine.OnCopyProgress = [&](TWebCopy* sender, int, std::uint64_t size, std::uint64_t total) {
        const auto window = sender->ProgressWindow();
        const int bar = static_cast<int>(std::nearbyint(static_cast<double>(size) * 100.0 / total));
        if (window->ProgressBar().Position != bar ||
            window->ProgressLabel().Caption != "Progress : " + FormatSize(size) + " of 800.00 Kb")
            ++behind;
        latest = size;
    };
    std::thread run([this] { RunJobs(engine); });
    TProgressWindowSnapshot shown;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        if (const auto window = engine.ProgressWindow())
            shown = window->Snapshot();
        if (Text(shown.RateLabel.Caption) == "Transfer rate : 400.00 Mb/sec") // 400000 bytes in 0 + 1 ms
            break;
    }
    engine.CancelTransfers();
    run.join();
    EXPECT_EQ(latest, 400000u);
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(Text(shown.RateLabel.Caption), "Transfer rate : 400.00 Mb/sec");
    EXPECT_EQ(Text(shown.ProgressLabel.Caption), "Progress : 400.00 Kb of 800.00 Kb");
    EXPECT_EQ(shown.ProgressBar.Position, 50);
    EXPECT_EQ(Text(shown.Caption), "Downloading : 50% completed");
}

} // namespace
