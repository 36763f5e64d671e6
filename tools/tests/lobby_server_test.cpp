// Hostile clients against the lobby-server program: a client that never reads, a flood of lines, a
// player who bans or reports a result alone, a restart after an account is made, and wrong passwords.
// Each prints the figure it measures ("figure: ...").
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

long Milliseconds(Clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

double FractionalMilliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Everything left to read from a pipe, up to its end (nothing when fd is closed).
std::string ReadToEnd(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// The lobby-server program on a free port; standard input kept open (closing it stops the server).
class ServerProcess {
public:
    ~ServerProcess() { Kill(); }

    // False when it did not print its "listening" line; Errors() then holds what it said.
    // freedMemoryReused: a sanitizer's quarantine of freed memory is turned off, so that the resident
    // size shows what the server keeps.
    // fileLimit > 0: the server may hold no more descriptors than that.
    // noInput: standard input is /dev/null, as for a server started in the background.
    bool Start(const std::vector<std::string>& args, bool freedMemoryReused = false, int fileLimit = 0,
               bool noInput = false) {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(noInput ? open("/dev/null", O_RDONLY) : in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
            if (freedMemoryReused) {
                const char* options = std::getenv("ASAN_OPTIONS");
                const std::string all = std::string(options ? options : "") + ":quarantine_size_mb=0";
                setenv("ASAN_OPTIONS", all.c_str(), 1);
            }
            if (fileLimit > 0) {
                const rlimit limit{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            std::vector<std::string> all = {LOBBY_SERVER, "--port", "0"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& arg : all) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(LOBBY_SERVER, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
        std::string text;
        const auto deadline = Clock::now() + 10s;
        while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd fd{output_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t colon = text.rfind(':');
        if (text.rfind("listening ", 0) != 0 || colon == std::string::npos) return false;
        port_ = std::atoi(text.c_str() + colon + 1);
        return port_ > 0;
    }
    // Closes standard input and waits for the exit; the exit status, or -1.
    int Stop() {
        if (input_ >= 0) close(input_);
        input_ = -1;
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Sends the signal and waits for the exit; the exit status, or -1 (also when it outlived the limit).
    int Signal(int number, Clock::duration limit) {
        if (pid_ <= 0) return -1;
        kill(pid_, number);
        int status = 0;
        for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        for (int* fd : {&input_, &output_, &errors_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }
    std::string Errors() { return ReadToEnd(errors_); }
    // What the server wrote to standard output after its "listening" line, once it has ended.
    std::string Output() { return ReadToEnd(output_); }
    // Stops reading what the server writes, as a log reader that went away.
    void CloseOutput() {
        if (output_ >= 0) close(output_);
        output_ = -1;
    }
    // Sends the signal and returns at once.
    void Send(int number) {
        if (pid_ > 0) kill(pid_, number);
    }
    // Processor time the server has used, user and system.
    long CpuMs() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t end = text.rfind(')');
        if (end == std::string::npos) return -1;
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; i++) {
            if (i == 14) user = std::atol(field.c_str());
            if (i == 15) system = std::atol(field.c_str());
        }
        return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
    }
    long ResidentKb() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1;
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1, errors_ = -1;
    int port_ = 0;
};

// A raw lobby connection speaking the lines by hand.
class Client {
public:
    ~Client() { Close(); }
    bool Connect(int port, const char* host = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, host, &address.sin_addr);
        return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Starts the connection without waiting for the server to take it.
    bool ConnectLater(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    bool Send(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    // The next line, or "" when the connection closed or nothing came in time.
    std::string ReadLine(Clock::duration limit = 5s) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.rfind("LOGOUT ", 0) == 0) logouts_ += line + "\n";
                return line;
            }
            const long left = Milliseconds(deadline - Clock::now());
            pollfd fd{fd_, POLLIN, 0};
            if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) return {};
            char chunk[65536];
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                closed_ = true;
                return {};
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Reads up to the first line that starts with the prefix and returns it; "" when none came.
    std::string WaitFor(const std::string& prefix, Clock::duration limit = 5s) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            std::string line = ReadLine(deadline - Clock::now());
            if (line.rfind(prefix, 0) == 0) return line;
            if (line.empty() && (closed_ || Clock::now() >= deadline)) break;
        }
        return {};
    }
    // Makes the account when asked, logs in and reads the login's lines up to the rating.
    bool Login(const std::string& nick, const std::string& password, bool create = false) {
        if (create && !(Send("/account\t" + nick + "\t" + password + "\n") && WaitFor("OK_ACCOUNT") == "OK_ACCOUNT"))
            return false;
        return Send("/login\t" + nick + "\t" + password + "\techecs\t2121\n") &&
               WaitFor("OK_LOGIN") == "OK_LOGIN" && !WaitFor("ELO ").empty();
    }
    // True once the server closes the connection (whatever it still sends is read and dropped).
    bool WaitClosed(Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        while (!closed_ && Clock::now() < deadline) {
            buffer_.clear();
            ReadLine(deadline - Clock::now());
        }
        return closed_;
    }
    const std::string& Logouts() const { return logouts_; }
    int Fd() const { return fd_; }
    // True once a connection started with ConnectLater is made.
    bool Connected(Clock::duration limit) {
        pollfd fd{fd_, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        return poll(&fd, 1, static_cast<int>(Milliseconds(limit))) == 1 &&
               getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }

private:
    int fd_ = -1;
    std::string buffer_;
    std::string logouts_;
    bool closed_ = false;
};

// An IPv4 address of this machine other than a loopback one; empty without one.
std::string OutwardAddress() {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return {};
    std::string found;
    for (const ifaddrs* a = all; a && found.empty(); a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        found = text;
    }
    freeifaddrs(all);
    return found;
}

class LobbyServerProgram : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("lobby-server-test-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        server_.Kill();
        fs::remove_all(folder_);
    }
    fs::path folder_;
    ServerProcess server_;
};

// A client that stops reading while another chats in long lines: the chat goes on without waiting, a
// third client logs in, and the silent one is dropped once its unsent lines pass the bound.
TEST_F(LobbyServerProgram, AClientThatNeverReadsHoldsUpNobody) {
    ASSERT_TRUE(server_.Start({}));
    Client idle, talker, late;
    ASSERT_TRUE(idle.Connect(server_.Port()) && idle.Login("idle", "pw-idle", true));
    ASSERT_TRUE(talker.Connect(server_.Port()) && talker.Login("talker", "pw-talker", true));
    const std::string text(32 * 1024, 'x');
    Clock::duration slowest{};
    int sent = 0;
    for (; sent < 1000 && talker.Logouts().find("idle") == std::string::npos; sent++) {
        const auto start = Clock::now();
        ASSERT_TRUE(talker.Send("/msg\t" + text + "\n"));
        ASSERT_FALSE(talker.WaitFor("MSG echecs talker").empty()) << "line " << sent;
        slowest = std::max(slowest, Clock::now() - start);
    }
    EXPECT_NE(talker.Logouts().find("LOGOUT echecs idle"), std::string::npos);
    const auto start = Clock::now();
    ASSERT_TRUE(late.Connect(server_.Port()) && late.Login("late", "pw-late", true));
    const auto login = Clock::now() - start;
    std::printf("figure: silent client dropped after %d lines of 32 KiB; slowest chat echo %.2f ms; "
                "a new account and login %ld ms\n",
                sent, FractionalMilliseconds(slowest), Milliseconds(login));
    EXPECT_LT(slowest, 1s);
    EXPECT_LT(login, 2s);
}

// Each password takes about a tenth of a second to hash: twenty accounts made at once hold up no chat
// of the players already in, and each is answered, however long the others took to hash.
TEST_F(LobbyServerProgram, PasswordHashingHoldsUpNoChat) {
    ASSERT_TRUE(server_.Start({"--login-timeout", "400"}));
    Client ann;
    ASSERT_TRUE(ann.Connect(server_.Port()) && ann.Login("ann", "pw-ann", true));
    std::vector<std::unique_ptr<Client>> newcomers;
    for (int i = 0; i < 20; i++) {
        newcomers.push_back(std::make_unique<Client>());
        ASSERT_TRUE(newcomers.back()->Connect(server_.Port()));
        ASSERT_TRUE(newcomers.back()->Send("/account\tnew" + std::to_string(i) + "\tpw\n"));
    }
    std::this_thread::sleep_for(50ms);
    Clock::duration slowest{};
    for (int i = 0; i < 5; i++) {
        const auto start = Clock::now();
        ASSERT_TRUE(ann.Send("/msg\tstill here\n"));
        ASSERT_FALSE(ann.WaitFor("MSG echecs ann", 30s).empty());
        slowest = std::max(slowest, Clock::now() - start);
    }
    const auto start = Clock::now();
    for (auto& newcomer : newcomers) EXPECT_EQ(newcomer->WaitFor("OK_ACCOUNT", 30s), "OK_ACCOUNT");
    std::printf("figure: with twenty accounts being made, the slowest chat echo took %.2f ms; the accounts "
                "were all made %ld ms later\n",
                FractionalMilliseconds(slowest), Milliseconds(Clock::now() - start));
    EXPECT_LT(slowest, 500ms);
}

// 20 MB of lines from a client that never logs in leave the server's memory where it was.
TEST_F(LobbyServerProgram, AFloodOfLinesKeepsNothing) {
    ASSERT_TRUE(server_.Start({}, /*freedMemoryReused=*/true));
    Client flood;
    ASSERT_TRUE(flood.Connect(server_.Port()));
    ASSERT_TRUE(flood.Send("hello\n"));
    ASSERT_EQ(flood.WaitFor("OK_CMD"), "OK_CMD");
    const long before = server_.ResidentKb();
    std::string batch;
    for (int i = 0; i < 100; i++) batch += "/flood\t" + std::string(490, 'a' + i % 26) + "\n";
    constexpr int kBatches = 400;
    for (int b = 0; b < kBatches; b++) {
        ASSERT_TRUE(flood.Send(batch));
        for (int i = 0; i < 100; i++) ASSERT_EQ(flood.WaitFor("OK_CMD"), "OK_CMD");
    }
    const long after = server_.ResidentKb();
    std::printf("figure: %d lines (%zu MB) grew the server from %ld KiB to %ld KiB\n", kBatches * 100,
                kBatches * batch.size() >> 20, before, after);
    EXPECT_LT(after - before, 4096);
}

// Only an account marked "operator" in the accounts file bans or unbans, and a player banned while
// online is sent off; the old plain-text file is read, its passwords hashed in place and its mark kept.
TEST_F(LobbyServerProgram, OnlyOperatorsBan) {
    const fs::path accounts = folder_ / "accounts";
    WriteText(accounts, "root pw-root operator\nann pw-ann\n\nbob   pw-bob\n");
    ASSERT_TRUE(server_.Start({"--accounts", accounts.string()}));
    const std::string stored = ReadText(accounts);
    EXPECT_EQ(stored.find("pw-"), std::string::npos) << stored;
    EXPECT_NE(stored.find(" operator\n"), std::string::npos) << stored;
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 3);

    Client ann, root, bob;
    ASSERT_TRUE(ann.Connect(server_.Port()) && ann.Login("ann", "pw-ann"));
    ASSERT_TRUE(ann.Send("/ban\tbob\n"));
    EXPECT_EQ(ann.WaitFor("KO_BAN"), "KO_BAN denied");
    ASSERT_TRUE(bob.Connect(server_.Port()) && bob.Login("bob", "pw-bob"));
    bob.Close();

    // Banned while online: sent off at once.
    Client online;
    ASSERT_TRUE(online.Connect(server_.Port()) && online.Login("bob", "pw-bob"));
    ASSERT_TRUE(root.Connect(server_.Port()) && root.Login("root", "pw-root"));
    ASSERT_TRUE(root.Send("/ban\tbob\n"));
    EXPECT_EQ(root.WaitFor("OK_BAN"), "OK_BAN");
    EXPECT_TRUE(online.WaitClosed(5s));
    Client banned;
    ASSERT_TRUE(banned.Connect(server_.Port()));
    ASSERT_TRUE(banned.Send("/login\tbob\tpw-bob\techecs\t2121\n"));
    EXPECT_EQ(banned.WaitFor("KO_LOGIN"), "KO_LOGIN banned");
    ASSERT_TRUE(ann.Send("/unban\tbob\n"));
    EXPECT_EQ(ann.WaitFor("KO_UNBAN"), "KO_UNBAN denied");
    ASSERT_TRUE(root.Send("/unban\tbob\n"));
    EXPECT_EQ(root.WaitFor("OK_UNBAN"), "OK_UNBAN");
    std::printf("figure: a non-operator's /ban is answered \"KO_BAN denied\" and the target still logs in\n");
}

// A party is rated once, when both players report the same result.
TEST_F(LobbyServerProgram, OneSidedResultsRateNothing) {
    ASSERT_TRUE(server_.Start({}));
    Client ann, bob;
    ASSERT_TRUE(ann.Connect(server_.Port()) && ann.Login("ann", "pw-ann", true));
    ASSERT_TRUE(bob.Connect(server_.Port()) && bob.Login("bob", "pw-bob", true));
    const auto playParty = [&] {
        ASSERT_TRUE(ann.Send("/partynew\t0\n"));
        ASSERT_EQ(ann.WaitFor("OK_PARTY_NEW"), "OK_PARTY_NEW");
        ASSERT_TRUE(bob.Send("/partyjoin\n"));
        ASSERT_FALSE(bob.WaitFor("OK_PARTY_JOIN").empty());
        ASSERT_EQ(ann.WaitFor("BEGIN_PARTY"), "BEGIN_PARTY");
    };
    const auto ratingOf = [&](const std::string& nick) {
        EXPECT_TRUE(ann.Send("/whois\t" + nick + "\n"));
        std::istringstream words(ann.WaitFor("OK_WHOIS"));
        std::string keyword, name;
        int rating = 0;
        words >> keyword >> name >> rating;
        return rating;
    };
    for (int round = 0; round < 10; round++) {
        playParty();
        ASSERT_TRUE(ann.Send("/partyend\t1\ttoto\n"));
        ASSERT_TRUE(ann.Send("/partyend\t1\ttoto\n"));
    }
    const int alone = ratingOf("ann");
    EXPECT_EQ(alone, 1500);
    EXPECT_EQ(ratingOf("bob"), 1500);

    playParty();  // the two disagree: nothing
    ASSERT_TRUE(ann.Send("/partyend\t1\ttoto\n"));
    ASSERT_TRUE(bob.Send("/partyend\t2\ttoto\n"));
    EXPECT_EQ(ratingOf("ann"), 1500);

    playParty();  // both say the creator won, and say it again
    ASSERT_TRUE(bob.Send("/partyend\t1\ttoto\n"));
    ASSERT_TRUE(ann.Send("/partyend\t1\ttoto\n"));
    EXPECT_EQ(ann.WaitFor("ELO "), "ELO 1516");
    EXPECT_EQ(bob.WaitFor("ELO "), "ELO 1484");
    ASSERT_TRUE(ann.Send("/partyend\t1\ttoto\n"));
    ASSERT_TRUE(bob.Send("/partyend\t1\ttoto\n"));
    EXPECT_EQ(ratingOf("ann"), 1516);
    EXPECT_EQ(ratingOf("bob"), 1484);
    std::printf("figure: ten one-sided rounds moved the creator's rating by %d; one agreed round by 16\n",
                alone - 1500);
}

// An account made on the line is in the file at once: a server killed right after knows it again.
TEST_F(LobbyServerProgram, AnAccountOutlivesARestart) {
    const fs::path accounts = folder_ / "accounts";
    WriteText(accounts, "");
    ASSERT_TRUE(server_.Start({"--accounts", accounts.string()}));
    {
        Client carol;
        ASSERT_TRUE(carol.Connect(server_.Port()) && carol.Login("carol", "pw-carol", true));
    }
    server_.Kill();
    const std::string stored = ReadText(accounts);
    EXPECT_EQ(stored.rfind("carol $argon2id$", 0), 0u) << stored;
    EXPECT_EQ(stored.find("pw-carol"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

    ASSERT_TRUE(server_.Start({"--accounts", accounts.string()}));
    Client again, wrong;
    EXPECT_TRUE(again.Connect(server_.Port()) && again.Login("carol", "pw-carol"));
    ASSERT_TRUE(wrong.Connect(server_.Port()));
    ASSERT_TRUE(wrong.Send("/account\tcarol\tother\n"));
    EXPECT_EQ(wrong.WaitFor("KO_ACCOUNT"), "KO_ACCOUNT exists");
    std::printf("figure: the account made before a SIGKILL logs in after the restart\n");
}

// A server killed while it writes the accounts file, again and again, leaves the file whole, and after
// the next start nothing beside it: no copy of the password hashes piles up in the folder.
TEST_F(LobbyServerProgram, KillsMidWriteLeaveNothingBesideTheAccounts) {
    const fs::path accounts = folder_ / "accounts";
    WriteText(accounts, "ann pw-ann\nbob pw-bob\n");
    ASSERT_TRUE(server_.Start({"--accounts", accounts.string()}));
    server_.Kill();
    // A file large enough that its writing takes most of each change's time.
    std::string text = ReadText(accounts);
    const std::string annHash = text.substr(text.find(' '), text.find('\n') + 1 - text.find(' '));
    for (int i = 0; i < 20000; i++) text += "p" + std::to_string(i) + annHash;
    WriteText(accounts, text);
    constexpr int kKills = 10;
    for (int kill = 0; kill < kKills; kill++) {
        ASSERT_TRUE(server_.Start({"--accounts", accounts.string()}));
        Client ann;
        ASSERT_TRUE(ann.Connect(server_.Port()) && ann.Login("ann", "pw-ann"));
        std::string changes;
        for (int i = 0; i < 50; i++) changes += "/friend\tbob\n/delfriend\tbob\n";
        ASSERT_TRUE(ann.Send(changes));
        ASSERT_EQ(ann.WaitFor("OK_ADD_FRIEND"), "OK_ADD_FRIEND");
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * kill));
        server_.Kill();
    }
    ASSERT_TRUE(server_.Start({"--accounts", accounts.string()}));
    Client bob;
    EXPECT_TRUE(bob.Connect(server_.Port()) && bob.Login("bob", "pw-bob"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"accounts"});
    std::printf("figure: %d kills while the accounts were written left %zu files beside them after a start\n", kKills,
                names.size() - 1);
}

// A rating, a friend and a ban are in the file as soon as they change: a server killed right after
// has them all again; the file, which holds password hashes, is kept readable by its owner only.
TEST_F(LobbyServerProgram, RatingsFriendsAndBansOutliveARestart) {
    const fs::path accounts = folder_ / "accounts";
    WriteText(accounts, "root pw-root operator\nann pw-ann\nbob pw-bob\ncarol pw-carol\n");
    ASSERT_TRUE(server_.Start({"--accounts", accounts.string()}));
    {
        Client ann, bob, root;
        ASSERT_TRUE(ann.Connect(server_.Port()) && ann.Login("ann", "pw-ann"));
        ASSERT_TRUE(bob.Connect(server_.Port()) && bob.Login("bob", "pw-bob"));
        ASSERT_TRUE(root.Connect(server_.Port()) && root.Login("root", "pw-root"));
        ASSERT_TRUE(ann.Send("/partynew\t0\n"));
        ASSERT_EQ(ann.WaitFor("OK_PARTY_NEW"), "OK_PARTY_NEW");
        ASSERT_TRUE(bob.Send("/partyjoin\n"));
        ASSERT_EQ(ann.WaitFor("BEGIN_PARTY"), "BEGIN_PARTY");
        ASSERT_TRUE(ann.Send("/partyend\t1\ttoto\n") && bob.Send("/partyend\t1\ttoto\n"));
        ASSERT_EQ(ann.WaitFor("ELO "), "ELO 1516");
        ASSERT_EQ(bob.WaitFor("ELO "), "ELO 1484");
        ASSERT_TRUE(ann.Send("/friend\tbob\n"));
        ASSERT_EQ(ann.WaitFor("OK_ADD_FRIEND"), "OK_ADD_FRIEND");
        ASSERT_TRUE(root.Send("/ban\tcarol\n"));
        ASSERT_EQ(root.WaitFor("OK_BAN"), "OK_BAN");
    }
    server_.Kill();
    const auto othersMay = [&] {
        return fs::status(accounts).permissions() & (fs::perms::group_all | fs::perms::others_all);
    };
    EXPECT_EQ(othersMay(), fs::perms::none);
    fs::permissions(accounts, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);

    ASSERT_TRUE(server_.Start({"--accounts", accounts.string()}));
    EXPECT_EQ(othersMay(), fs::perms::none);
    Client bob, ann, carol;
    ASSERT_TRUE(bob.Connect(server_.Port()));
    ASSERT_TRUE(bob.Send("/login\tbob\tpw-bob\techecs\t2121\n"));
    EXPECT_EQ(bob.WaitFor("ELO "), "ELO 1484");
    ASSERT_TRUE(ann.Connect(server_.Port()));
    ASSERT_TRUE(ann.Send("/login\tann\tpw-ann\techecs\t2121\n"));
    EXPECT_EQ(ann.WaitFor("ELO "), "ELO 1516");
    EXPECT_EQ(ann.WaitFor("FRI"), "FRI bob 1");
    ASSERT_TRUE(carol.Connect(server_.Port()));
    ASSERT_TRUE(carol.Send("/login\tcarol\tpw-carol\techecs\t2121\n"));
    EXPECT_EQ(carol.WaitFor("KO_LOGIN"), "KO_LOGIN banned");
}

// Started in the background, with nothing on standard input, the server runs until SIGTERM or SIGINT,
// which stop it at once with status 0 and its accounts saved.
TEST_F(LobbyServerProgram, SignalsStopItCleanly) {
    const fs::path accounts = folder_ / "accounts";
    for (const bool noInput : {true, false}) {
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(noInput ? "no input, " : "input, ") + strsignal(signal));
            ASSERT_TRUE(server_.Start({"--accounts", accounts.string()}, false, 0, noInput));
            const std::string nick = "n" + std::to_string(signal) + (noInput ? "x" : "y");
            Client client;
            std::this_thread::sleep_for(200ms);
            ASSERT_TRUE(client.Connect(server_.Port()) && client.Login(nick, "pw", true));
            EXPECT_EQ(server_.Signal(signal, 3s), 0);
            EXPECT_NE(ReadText(accounts).find(nick + " $argon2id$"), std::string::npos);
            server_.Kill();
        }
    }
}

// Wrong passwords sent as fast as a client can: three answers, then a pause and the close; the nick
// stays refused for a while, even with the right password; a connection that never logs in is closed.
TEST_F(LobbyServerProgram, WrongPasswordsAreSlowedAndClosed) {
    const fs::path accounts = folder_ / "accounts";
    WriteText(accounts, "ann pw-ann\n");
    constexpr int kDelayMs = 500;
    ASSERT_TRUE(server_.Start({"--accounts", accounts.string(), "--login-delay", std::to_string(kDelayMs),
                               "--login-timeout", "1000"}));
    Client guesser;
    ASSERT_TRUE(guesser.Connect(server_.Port()));
    std::string guesses;
    for (int i = 0; i < 2000; i++) guesses += "/login\tann\twrong" + std::to_string(i) + "\techecs\t2121\n";
    auto start = Clock::now();
    ASSERT_TRUE(guesser.Send(guesses));
    ASSERT_EQ(guesser.WaitFor("KO_LOGIN"), "KO_LOGIN password");
    ASSERT_EQ(guesser.WaitFor("KO_LOGIN"), "KO_LOGIN password");
    int answers = 2;

    // Meanwhile on another connection, with the right password, checked after the third guess: the
    // nick is refused too.
    Client owner;
    ASSERT_TRUE(owner.Connect(server_.Port()));
    ASSERT_TRUE(owner.Send("/login\tann\tpw-ann\techecs\t2121\n"));

    while (guesser.WaitFor("KO_LOGIN", 3s) == "KO_LOGIN password") answers++;
    const auto closedAfter = Clock::now() - start;
    EXPECT_EQ(answers, 3);
    EXPECT_TRUE(guesser.WaitClosed(0s));
    EXPECT_GE(closedAfter, std::chrono::milliseconds(kDelayMs));
    EXPECT_LT(closedAfter, 3s);
    EXPECT_EQ(owner.WaitFor("KO_LOGIN"), "KO_LOGIN password");
    EXPECT_TRUE(owner.WaitClosed(3s));

    std::this_thread::sleep_for(std::chrono::milliseconds(kDelayMs + 100));
    Client later;
    EXPECT_TRUE(later.Connect(server_.Port()) && later.Login("ann", "pw-ann"));

    Client silent;
    ASSERT_TRUE(silent.Connect(server_.Port()));
    start = Clock::now();
    EXPECT_TRUE(silent.WaitClosed(5s));
    const auto silentClosed = Clock::now() - start;
    EXPECT_GE(silentClosed, 900ms);
    std::printf("figure: 2000 wrong passwords in one write got %d answers and the close after %ld ms; "
                "a connection that never logs in closed after %ld ms (time-out 1000 ms)\n",
                answers, Milliseconds(closedAfter), Milliseconds(silentClosed));
}

// Control bytes a client sends reach the operator's log written out, never raw: no carriage return,
// escape sequence or NUL can forge, hide or cut a logged line.
TEST_F(LobbyServerProgram, TheLogWritesControlBytesOut) {
    ASSERT_TRUE(server_.Start({"--log"}));
    Client forger;
    ASSERT_TRUE(forger.Connect(server_.Port()));
    ASSERT_TRUE(forger.Send(std::string("hi\r> root OK_LOGIN\x1b[2J\x7f") + std::string(1, '\0') + "tail\n"));
    ASSERT_EQ(forger.WaitFor("OK_CMD"), "OK_CMD");
    ASSERT_EQ(server_.Stop(), 0);
    const std::string log = server_.Output();
    EXPECT_NE(log.find(" hi\\x0d> root OK_LOGIN\\x1b[2J\\x7f\\x00tail\n"), std::string::npos) << log;
    const bool raw = std::any_of(log.begin(), log.end(), [](char c) {
        return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
    });
    EXPECT_FALSE(raw) << log;
}

// Every line of the log says when, who from which address and port, and what; each connection's
// close says why.
TEST_F(LobbyServerProgram, TheLogSaysWhoFromWhereAndWhy) {
    ASSERT_TRUE(server_.Start({"--log", "--login-delay", "0"}));
    Client guesser, ann, bob;
    ASSERT_TRUE(ann.Connect(server_.Port()) && ann.Login("ann", "pw-ann", true));
    ASSERT_TRUE(bob.Connect(server_.Port()) && bob.Login("bob", "pw-bob", true));
    ASSERT_TRUE(guesser.Connect(server_.Port()));
    for (int i = 0; i < 3; i++) ASSERT_TRUE(guesser.Send("/login\tann\twrong\techecs\t2121\n"));
    EXPECT_TRUE(guesser.WaitClosed(5s));
    ASSERT_TRUE(ann.Send("/logout\n"));
    EXPECT_TRUE(ann.WaitClosed(5s));
    EXPECT_EQ(bob.WaitFor("LOGOUT"), "LOGOUT echecs ann");
    bob.Close();
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(server_.Stop(), 0);
    const std::string log = server_.Output();

    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ [<>+-] (\?|ann|bob)@127\.0\.0\.1:\d+ .*)");
    std::istringstream lines(log);
    int count = 0;
    for (std::string text; std::getline(lines, text); count++) EXPECT_TRUE(std::regex_match(text, line)) << text;
    EXPECT_GT(count, 20);
    for (const char* expected : {"+ ?@127.0.0.1:", " connected\n", "< ?@127.0.0.1:", " /login\\tann\\t***\\t",
                                 "> ann@127.0.0.1:", " closed: too many failed logins\n",
                                 " closed: logged out\n", "- bob@127.0.0.1:", " closed: the client closed it\n"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    EXPECT_EQ(log.find("wrong"), std::string::npos);
}

// A connection that breaks while its failed logins wait out their pause costs the server nothing.
TEST_F(LobbyServerProgram, ABrokenConnectionWaitingOutItsFailedLoginsCostsNothing) {
    const fs::path accounts = folder_ / "accounts";
    WriteText(accounts, "ann pw-ann\n");
    ASSERT_TRUE(server_.Start({"--accounts", accounts.string(), "--login-delay", "3000"}));
    Client guesser;
    ASSERT_TRUE(guesser.Connect(server_.Port()));
    std::string guesses;
    for (int i = 0; i < 3; i++) guesses += "/login\tann\twrong\techecs\t2121\n";
    ASSERT_TRUE(guesser.Send(guesses));
    // The three checks are done, however slow the machine, once the server idles; the answers wait.
    for (int i = 0; i < 50; i++) {
        const long idleBefore = server_.CpuMs();
        std::this_thread::sleep_for(200ms);
        if (server_.CpuMs() - idleBefore < 20) break;
    }
    const linger reset{1, 0};
    setsockopt(guesser.Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    guesser.Close();
    std::this_thread::sleep_for(100ms);
    const long before = server_.CpuMs();
    std::this_thread::sleep_for(1s);
    const long used = server_.CpuMs() - before;
    std::printf("figure: with a broken connection waiting, the server used %ld ms of processor time in one "
                "second\n",
                used);
    EXPECT_LT(used, 200);
}

// A player whose machine went away without closing the connection falls silent: past the idle time the
// server sends them off, deletes their party, and the nick logs in again; a player who speaks stays.
TEST_F(LobbyServerProgram, APlayerWhoFallsSilentIsSentOffWithTheirParty) {
    // Long enough that a loaded machine still logs the second player in, through the password hasher,
    // before the first one is sent off: the second would miss the news.
    ASSERT_TRUE(server_.Start({"--idle-timeout", "5000"}));
    Client gone, bob;
    ASSERT_TRUE(gone.Connect(server_.Port()) && gone.Login("ann", "pw-ann", true));
    ASSERT_TRUE(gone.Send("/partynew\t0\n"));
    ASSERT_EQ(gone.WaitFor("OK_PARTY_NEW"), "OK_PARTY_NEW");
    ASSERT_TRUE(bob.Connect(server_.Port()) && bob.Login("bob", "pw-bob", true));
    const auto start = Clock::now();
    std::string deleted;
    while (deleted.empty() && Clock::now() - start < 20s) {
        ASSERT_TRUE(bob.Send("/who\techecs\n"));
        deleted = bob.WaitFor("PAR_DEL", 300ms);
    }
    EXPECT_EQ(deleted, "PAR_DEL 1");
    EXPECT_EQ(bob.WaitFor("LOGOUT"), "LOGOUT echecs ann");
    EXPECT_TRUE(gone.WaitClosed(1s));
    ASSERT_TRUE(bob.Send("/partyjoin\n"));
    EXPECT_EQ(bob.WaitFor("KO_PARTY_JOIN"), "KO_PARTY_JOIN none");
    Client back;
    EXPECT_TRUE(back.Connect(server_.Port()) && back.Login("ann", "pw-ann"));
    std::printf("figure: a silent player was sent off within %ld ms (idle time-out 5000 ms)\n",
                Milliseconds(Clock::now() - start));
}

// A player on the server's own machine, seen from the loopback address, opens a party: a player from
// elsewhere is handed the address by which they reach the server, which is that player's machine too,
// never the loopback address, which would be their own.
TEST_F(LobbyServerProgram, APartyOnTheServersMachineIsJoinedAtItsOutwardAddress) {
    const std::string outward = OutwardAddress();
    if (outward.empty()) GTEST_SKIP() << "no address other than loopback";
    ASSERT_TRUE(server_.Start({"--bind", "0.0.0.0"}));
    Client host, guest, local;
    ASSERT_TRUE(host.Connect(server_.Port()));
    ASSERT_TRUE(host.Send("/account\tann\tpw-ann\n") && host.WaitFor("OK_ACCOUNT") == "OK_ACCOUNT");
    ASSERT_TRUE(host.Send("/login\tann\tpw-ann\techecs\t2125\n") && !host.WaitFor("ELO ").empty());
    ASSERT_TRUE(guest.Connect(server_.Port(), outward.c_str()) && guest.Login("bob", "pw-bob", true));
    ASSERT_TRUE(local.Connect(server_.Port()) && local.Login("carol", "pw-carol", true));
    for (Client* joiner : {&guest, &local}) {
        ASSERT_TRUE(host.Send("/partynew\t0\n"));
        ASSERT_EQ(host.WaitFor("OK_PARTY_NEW"), "OK_PARTY_NEW");
        ASSERT_TRUE(joiner->Send("/partyjoin\n"));
        EXPECT_EQ(joiner->WaitFor("OK_PARTY_JOIN"),
                  "OK_PARTY_JOIN " + std::string(joiner == &guest ? outward : "127.0.0.1") + " 2125");
        ASSERT_EQ(host.WaitFor("BEGIN_PARTY"), "BEGIN_PARTY");
    }
}

// A private message to an empty nick reaches nobody, not even a connection that has not logged in.
TEST_F(LobbyServerProgram, APrivateMessageToNoNickReachesNobody) {
    ASSERT_TRUE(server_.Start({}));
    Client stranger, ann;
    ASSERT_TRUE(stranger.Connect(server_.Port()));
    ASSERT_TRUE(stranger.Send("hello\n"));
    ASSERT_EQ(stranger.WaitFor("OK_CMD"), "OK_CMD");
    ASSERT_TRUE(ann.Connect(server_.Port()) && ann.Login("ann", "pw-ann", true));
    ASSERT_TRUE(ann.Send("/primsg\t\tfor your eyes only\n"));
    EXPECT_EQ(ann.WaitFor("KO_PRI_MSG"), "KO_PRI_MSG offline");
    EXPECT_EQ(stranger.WaitFor("MSG_PRI", 500ms), "");
}

// A server out of descriptors does not spin on the connections it cannot take, and takes them once
// others have gone.
TEST_F(LobbyServerProgram, OutOfDescriptorsItWaitsQuietly) {
    constexpr int kFileLimit = 24;
    ASSERT_TRUE(server_.Start({}, false, kFileLimit));
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < kFileLimit + 8; i++) {
        auto client = std::make_unique<Client>();
        if (!client->ConnectLater(server_.Port())) break;
        crowd.push_back(std::move(client));
    }
    std::this_thread::sleep_for(300ms);
    const long before = server_.CpuMs();
    std::this_thread::sleep_for(1s);
    const long used = server_.CpuMs() - before;
    std::printf("figure: out of descriptors with %zu connections waiting, the server used %ld ms of "
                "processor time in one second\n", crowd.size(), used);
    EXPECT_LT(used, 200);
    crowd.clear();
    Client late;
    ASSERT_TRUE(late.Connect(server_.Port()));
    EXPECT_TRUE(late.Login("late", "pw-late", true));
}

// A crowd connects at once while the server is busy (stopped here): every connection is made at once and
// served once the server goes on; none waits for its connection request to be sent again a second later.
TEST_F(LobbyServerProgram, ACrowdConnectingAtOnceIsTakenAtOnce) {
    ASSERT_TRUE(server_.Start({}));
    server_.Send(SIGSTOP);
    constexpr int kCrowd = 200;
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < kCrowd; i++) {
        crowd.push_back(std::make_unique<Client>());
        ASSERT_TRUE(crowd.back()->ConnectLater(server_.Port()));
    }
    const auto deadline = Clock::now() + 500ms;
    int made = 0;
    for (auto& client : crowd) made += client->Connected(std::max(Clock::duration{}, deadline - Clock::now()));
    server_.Send(SIGCONT);
    std::printf("figure: %d of %d connections made at once while the server was busy\n", made, kCrowd);
    EXPECT_EQ(made, kCrowd);
    ASSERT_TRUE(crowd.back()->Send("hello\n"));
    EXPECT_EQ(crowd.back()->WaitFor("OK_CMD"), "OK_CMD");
}

// The friends a player is told of are those online: a friend's login and logout are pushed, and a
// friend who is away is never reported as there.
TEST_F(LobbyServerProgram, FriendsAreReportedOnlineOnlyWhileOnline) {
    ASSERT_TRUE(server_.Start({}));
    {
        Client bob;
        ASSERT_TRUE(bob.Connect(server_.Port()) && bob.Login("bob", "pw-bob", true));
    }
    Client ann;
    ASSERT_TRUE(ann.Connect(server_.Port()) && ann.Login("ann", "pw-ann", true));
    ASSERT_TRUE(ann.Send("/friend\tbob\n"));
    EXPECT_EQ(ann.WaitFor("OK_ADD_FRIEND"), "OK_ADD_FRIEND");
    EXPECT_EQ(ann.WaitFor("FRI", 300ms), "");
    {
        Client bob;
        ASSERT_TRUE(bob.Connect(server_.Port()) && bob.Login("bob", "pw-bob"));
        EXPECT_EQ(ann.WaitFor("FRI"), "FRI bob 1");
    }
    EXPECT_EQ(ann.WaitFor("FRI"), "FRI bob 0");
    ann.Close();
    Client again;
    ASSERT_TRUE(again.Connect(server_.Port()) && again.Login("ann", "pw-ann"));
    EXPECT_EQ(again.WaitFor("FRI", 300ms), "");
    Client bob;
    ASSERT_TRUE(bob.Connect(server_.Port()) && bob.Login("bob", "pw-bob"));
    EXPECT_EQ(again.WaitFor("FRI"), "FRI bob 1");
    ASSERT_TRUE(again.Send("/delfriend\tbob\n"));
    EXPECT_EQ(again.WaitFor("FRI"), "FRI bob 0");
}

// A nick is at most as long as the game's nick entry takes: a longer one would run across the other
// players' member lists and over their chat.
TEST_F(LobbyServerProgram, ANickLongerThanTheGameTakesIsRefused) {
    ASSERT_TRUE(server_.Start({}));
    Client client;
    ASSERT_TRUE(client.Connect(server_.Port()));
    ASSERT_TRUE(client.Send("/account\t" + std::string(9, 'n') + "\tpw\n"));
    EXPECT_EQ(client.WaitFor("KO_ACCOUNT"), "KO_ACCOUNT invalid");
    ASSERT_TRUE(client.Send("/account\t" + std::string(300, 'n') + "\tpw\n"));
    EXPECT_EQ(client.WaitFor("KO_ACCOUNT"), "KO_ACCOUNT invalid");
    EXPECT_TRUE(client.Login(std::string(8, 'n'), "pw", true));
}

// A nick that differs from an account's only in letter case is taken: "Ann" would pass for "ann" in the
// member lists and the chat.
TEST_F(LobbyServerProgram, ANickDifferingOnlyInCaseIsTaken) {
    ASSERT_TRUE(server_.Start({}));
    Client ann, other;
    ASSERT_TRUE(ann.Connect(server_.Port()) && ann.Login("ann", "pw-ann", true));
    ASSERT_TRUE(other.Connect(server_.Port()));
    for (const char* nick : {"Ann", "ANN", "aNn"}) {
        ASSERT_TRUE(other.Send("/account\t" + std::string(nick) + "\tpw\n"));
        EXPECT_EQ(other.WaitFor("KO_ACCOUNT"), "KO_ACCOUNT exists") << nick;
    }
    EXPECT_TRUE(other.Login("Anne", "pw", true));
}

// The reader of the server's log goes away: the server goes on serving its players.
TEST_F(LobbyServerProgram, ALogNobodyReadsStopsNoGame) {
    ASSERT_TRUE(server_.Start({"--log"}));
    server_.CloseOutput();
    Client ann;
    ASSERT_TRUE(ann.Connect(server_.Port()));
    EXPECT_TRUE(ann.Login("ann", "pw-ann", true));
    ASSERT_TRUE(ann.Send("/msg\tstill here\n"));
    EXPECT_EQ(ann.WaitFor("MSG echecs ann"), "MSG echecs ann 00ffff still here");
}

// The log's reader stops reading, as a pager held at a page: the players go on, the lines it could not
// take are counted in the log, and the server still stops at once.
TEST_F(LobbyServerProgram, ALogReaderThatFallsBehindHoldsUpNobody) {
    ASSERT_TRUE(server_.Start({"--log"}));
    Client ann;
    ASSERT_TRUE(ann.Connect(server_.Port()) && ann.Login("ann", "pw-ann", true));
    const std::string text(1000, 'x');
    Clock::duration slowest{};
    for (int i = 0; i < 3000; i++) {
        const auto start = Clock::now();
        ASSERT_TRUE(ann.Send("/msg\t" + text + "\n"));
        ASSERT_FALSE(ann.WaitFor("MSG echecs ann").empty()) << "line " << i;
        slowest = std::max(slowest, Clock::now() - start);
    }
    int status = -1;
    std::thread stop([&] { status = server_.Stop(); });
    const std::string log = server_.Output();
    stop.join();
    EXPECT_EQ(status, 0);
    EXPECT_NE(log.find(" log lines dropped: the log's reader fell behind\n"), std::string::npos);
    std::printf("figure: 3000 chat lines with the log unread, slowest echo %.2f ms\n", FractionalMilliseconds(slowest));
    EXPECT_LT(slowest, 1s);
}

// A missing accounts file is created; a failure names what failed and touches no file.
TEST_F(LobbyServerProgram, StartFailuresSayWhatFailed) {
    const fs::path missing = folder_ / "new-accounts";
    ASSERT_TRUE(server_.Start({"--accounts", missing.string()}));
    EXPECT_TRUE(fs::exists(missing));
    const int port = server_.Port();
    Client dave;
    EXPECT_TRUE(dave.Connect(port) && dave.Login("dave", "pw-dave", true));

    const fs::path damaged = folder_ / "damaged";
    WriteText(damaged, "ann pw-ann\nbob pw-bob admin\n");
    // A file cut in the middle of a line: the last hash is missing its end.
    WriteText(folder_ / "cut", "ann pw-ann\nbob $argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0\n");
    WriteText(folder_ / "twice", "ann pw-ann\nbob pw-bob\nann pw-other\n");
    WriteText(folder_ / "rating", "ann pw-ann rating=15x0\n");
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--accounts", (folder_ / "no-folder" / "accounts").string()}, "cannot create the accounts file"},
        {{"--accounts", damaged.string()}, "line 2 is not \"nick password [operator]"},
        {{"--accounts", (folder_ / "cut").string()}, "line 2 holds a damaged password hash for bob"},
        {{"--accounts", (folder_ / "twice").string()}, "line 3 repeats the nick ann"},
        {{"--accounts", (folder_ / "rating").string()}, "line 1 is not \"nick password [operator]"},
        {{"--accounts", folder_.string()}, "cannot read the accounts file"},
        {{"--bind", "127.0.0.1", "--port", std::to_string(port)}, "cannot listen on 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ServerProcess failing;
        EXPECT_FALSE(failing.Start(c.args));
        EXPECT_EQ(failing.Stop(), 1);
        const std::string errors = failing.Errors();
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    }
    EXPECT_EQ(ReadText(damaged), "ann pw-ann\nbob pw-bob admin\n");
    EXPECT_EQ(ReadText(folder_ / "twice"), "ann pw-ann\nbob pw-bob\nann pw-other\n");
}

}  // namespace
