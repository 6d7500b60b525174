#include "PulseServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace TestSupport {

namespace {

using TClock = std::chrono::steady_clock;

constexpr auto StartTimeout = std::chrono::seconds(10);
constexpr auto ConnectTimeout = std::chrono::seconds(5);

std::string FindProgram(const std::string& Name) {
    const char* Path = std::getenv("PATH");
    std::stringstream Folders(Path != nullptr ? Path : "/usr/local/bin:/usr/bin:/bin");
    std::string Folder;
    while (std::getline(Folders, Folder, ':')) {
        if (Folder.empty())
            continue;
        const std::string Candidate = Folder + "/" + Name;
        if (::access(Candidate.c_str(), X_OK) == 0)
            return Candidate;
    }
    return {};
}

std::string ReadFile(const std::string& Path) {
    std::ifstream File(Path);
    std::stringstream Text;
    Text << File.rdbuf();
    return Text.str();
}

bool SocketAnswers(const std::string& Path) {
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0)
        return false;
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strncpy(Address.sun_path, Path.c_str(), sizeof(Address.sun_path) - 1);
    const bool Connected =
        ::connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
    ::close(Fd);
    return Connected;
}

// Single quotes for the shell, so that folder names pass through unchanged.
std::string ShellQuote(const std::string& Text) {
    std::string Quoted = "'";
    for (const char C : Text) {
        if (C == '\'')
            Quoted += "'\\''";
        else
            Quoted += C;
    }
    return Quoted + "'";
}

} // namespace

TServerKind TestServerKind() {
    const char* Name = std::getenv("DRVARDEN_TEST_SERVER");
    return Name != nullptr && std::strcmp(Name, "pipewire") == 0 ? TServerKind::PipeWire
                                                                 : TServerKind::PulseAudio;
}

const char* ServerKindName(TServerKind Kind) {
    return Kind == TServerKind::PipeWire ? "pipewire" : "pulseaudio";
}

bool PulseAudioInstalled() {
    if (TestServerKind() == TServerKind::PulseAudio)
        return !FindProgram("pulseaudio").empty();
    for (const char* Program : {"pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session"})
        if (FindProgram(Program).empty())
            return false;
    return true;
}

TPulseServer::TPulseServer(std::string SinkName, unsigned Channels, std::string ExtraSinkArgs,
                           TServerKind Kind)
    : FKind(Kind), FSinkName(std::move(SinkName)), FChannels(Channels),
      FExtraSinkArgs(std::move(ExtraSinkArgs)) {}

TPulseServer::~TPulseServer() {
    Stop();
}

bool TPulseServer::Start(std::string* Error) {
    std::string Ignored;
    std::string& Message = Error != nullptr ? *Error : Ignored;
    if (Running())
        return true;
    FSinkModules.clear();
    const bool Started =
        FKind == TServerKind::PipeWire ? StartPipeWire(Message) : StartPulseAudio(Message);
    if (!Started)
        return false;

    ::setenv("PULSE_SERVER", FAddress.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 0);

    std::string Output;
    if (!SetDefaultSink(FSinkName)) {
        Pactl("set-default-sink " + ShellQuote(FSinkName), &Output);
        Message = "pactl set-default-sink failed: " + Output + "\n" + ReadFile(FFolder + "/log");
        Stop();
        return false;
    }
    return true;
}

namespace {

// Starts Argv with the environment of this process, less the variables named
// in Replaced, plus Added; its output goes to LogPath. With NewSession the
// child leads a session and process group of its own (whose number is its
// process number), so that Stop can end everything it starts. Everything
// the child needs is built before fork: between fork and exec only
// async-signal-safe calls are allowed, and the test process may have other
// threads.
pid_t Spawn(std::vector<std::string> Args, const std::vector<std::string>& Replaced,
            const std::vector<std::string>& Added, const std::string& Folder,
            const std::string& LogPath, bool NewSession, std::string& Message) {
    std::vector<std::string> Environment;
    for (char** Entry = environ; *Entry != nullptr; ++Entry) {
        const std::string Line = *Entry;
        bool Keep = true;
        for (const std::string& Name : Replaced)
            Keep = Keep && Line.rfind(Name + "=", 0) != 0;
        if (Keep)
            Environment.push_back(Line);
    }
    Environment.insert(Environment.end(), Added.begin(), Added.end());
    std::vector<char*> Argv;
    for (std::string& Arg : Args)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);
    std::vector<char*> Envp;
    for (std::string& Line : Environment)
        Envp.push_back(Line.data());
    Envp.push_back(nullptr);

    const int Log = ::open(LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int Null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (Log < 0 || Null < 0) {
        Message = "cannot open the server's log";
        if (Log >= 0)
            ::close(Log);
        if (Null >= 0)
            ::close(Null);
        return -1;
    }
    const pid_t Parent = ::getpid();
    const pid_t Child = ::fork();
    if (Child == 0) {
        if (NewSession)
            ::setsid();
        // A test process killed by its timeout must not leave a server behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != Parent)
            ::_exit(127);
        ::dup2(Null, 0);
        ::dup2(Log, 1);
        ::dup2(Log, 2);
        // Nothing else of the test process: a server that held a pipe of
        // its (a death test's status pipe, say) would keep it from ending.
        ::close_range(3, ~0U, 0);
        if (::chdir(Folder.c_str()) != 0)
            ::_exit(127);
        ::execve(Argv[0], Argv.data(), Envp.data());
        ::_exit(127);
    }
    ::close(Log);
    ::close(Null);
    if (Child < 0)
        Message = std::string("fork failed: ") + std::strerror(errno);
    return Child;
}

// Asks Done every 20 ms until it says yes (true) or a few seconds have passed
// (false): what the server does in its own time.
template <class TDone> bool WaitUntil(TDone Done) {
    const auto Deadline = TClock::now() + ConnectTimeout;
    while (!Done()) {
        if (TClock::now() >= Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A folder of its own under /tmp: a short fixed prefix keeps socket paths
// well inside the 108 bytes a Unix socket address can hold, whatever TMPDIR
// says.
std::string MakeFolder(const char* Prefix, std::string& Message) {
    std::string Template = std::string("/tmp/") + Prefix + "-XXXXXX";
    if (::mkdtemp(Template.data()) == nullptr) {
        Message = std::string("mkdtemp failed: ") + std::strerror(errno);
        return {};
    }
    return Template;
}

} // namespace

// Waits until Socket answers, the server has exited, or the time is up.
static bool WaitForSocket(pid_t& Pid, const std::string& Socket, const std::string& LogPath,
                          const char* What, std::string& Message) {
    const auto Deadline = TClock::now() + StartTimeout;
    for (;;) {
        int Status = 0;
        if (::waitpid(Pid, &Status, WNOHANG) == Pid) {
            Pid = -1;
            Message = std::string(What) + " exited at start:\n" + ReadFile(LogPath);
            return false;
        }
        if (SocketAnswers(Socket))
            return true;
        if (TClock::now() > Deadline) {
            Message = std::string(What) + " did not open its socket in time:\n" + ReadFile(LogPath);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool TPulseServer::StartPulseAudio(std::string& Message) {
    const std::string Program = FindProgram("pulseaudio");
    if (Program.empty()) {
        Message = "pulseaudio is not installed";
        return false;
    }
    FFolder = MakeFolder("drvarden-pulse", Message);
    if (FFolder.empty())
        return false;
    const std::string Socket = FFolder + "/native";
    const std::string LogPath = FFolder + "/log";
    FAddress = "unix:" + Socket;

    // The sink is loaded before the protocol module, so a socket that accepts
    // connections already has its sink. Without rewinds the monitor hears
    // every frame: when a stream starts on a sink that has rendered ahead,
    // the sink rewinds, and the monitor then loses the first block of it.
    std::string SinkArgs =
        "--load=module-null-sink sink_name=" + FSinkName +
        " rate=44100 format=s16le norewinds=1 channels=" + std::to_string(FChannels);
    if (!FExtraSinkArgs.empty())
        SinkArgs += " " + FExtraSinkArgs;
    std::vector<std::string> Args = {
        Program,
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--disable-shm=yes",
        "--realtime=no",
        "--high-priority=no",
        "--no-cpu-limit=yes",
        "--log-target=stderr",
        SinkArgs,
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + Socket,
    };
    std::vector<std::string> Added;
    for (const char* Name :
         {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "XDG_CONFIG_HOME"})
        Added.push_back(std::string(Name) + "=" + FFolder);
    FPid = Spawn(Args,
                 {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH",
                  "PULSE_SERVER", "XDG_CONFIG_HOME"},
                 Added, FFolder, LogPath, false, Message);
    if (FPid < 0 || !WaitForSocket(FPid, Socket, LogPath, "pulseaudio", Message)) {
        Stop();
        return false;
    }
    return true;
}

// pipewire, then wireplumber and pipewire-pulse, under a private session bus,
// all in the process group of the dbus-run-session that Stop kills; the
// script ends the group itself once the test process is gone.
bool TPulseServer::StartPipeWire(std::string& Message) {
    const std::string Session = FindProgram("dbus-run-session");
    for (const char* Program : {"pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session"})
        if (FindProgram(Program).empty()) {
            Message = std::string(Program) + " is not installed";
            return false;
        }
    FFolder = MakeFolder("drvarden-pw", Message);
    if (FFolder.empty())
        return false;
    const std::string Run = FFolder + "/run";
    const std::string Config = FFolder + "/config";
    const std::string LogPath = FFolder + "/log";
    std::error_code Failed;
    std::filesystem::create_directories(Config + "/pipewire/pipewire.conf.d", Failed);
    if (Failed || ::mkdir(Run.c_str(), 0700) != 0) {
        Message = "cannot make the server's folders in " + FFolder;
        Stop();
        return false;
    }
    // The graph at the rate the tests play, so that a stream reaches the
    // monitor unchanged; and in periods of 8192 frames (186 ms) whatever the
    // clients ask for. The machines the tests run on stop every thread,
    // realtime ones too, for up to 80 ms every minute or two (seen with a
    // realtime timer loop beside the graph); a graph cycle that such a stop
    // outlasts puts a whole period of silence into the sink ("client too
    // slow" in the server's log). At 256 frames (the recorder's 10 ms) and at
    // 2048 (46 ms) that happened; a period longer than the longest stop
    // rides it out, as PulseAudio's sink does with its 400 ms of buffer. A
    // desktop's graph runs at its sound card's period.
    std::ofstream(Config + "/pipewire/pipewire.conf.d/rate.conf")
        << "context.properties = { default.clock.rate = 44100 "
           "default.clock.allowed-rates = [ 44100 ] default.clock.quantum = 8192 "
           "default.clock.min-quantum = 8192 default.clock.max-quantum = 8192 }\n";
    std::ofstream(FFolder + "/start.sh")
        << "pipewire &\n"
           "i=0\n"
           "while [ ! -S \"$PIPEWIRE_RUNTIME_DIR/pipewire-0\" ] && [ $i -lt 200 ]; do\n"
           "    sleep 0.05; i=$((i + 1))\n"
           "done\n"
           "wireplumber &\n"
           "pipewire-pulse &\n"
           // Until the test process has ended (a process that has ended
           // but not been waited for still answers kill -0).
           "while :; do\n"
           "    case $(sed -n 's/^State:[[:space:]]*\\(.\\).*/\\1/p' /proc/"
        << ::getpid()
        << "/status 2>/dev/null) in\n"
           "    '' | Z) break ;;\n"
           "    esac\n"
           "    sleep 0.5\n"
           "done\n"
           "kill -KILL 0\n";
    const std::string Socket = Run + "/pulse/native";
    FAddress = "unix:" + Socket;
    FPid = Spawn({Session, "--", "/bin/sh", FFolder + "/start.sh"},
                 {"HOME", "XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR", "PULSE_RUNTIME_PATH",
                  "PULSE_STATE_PATH", "PULSE_SERVER", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                  "DBUS_SESSION_BUS_ADDRESS", "PIPEWIRE_REMOTE"},
                 {"HOME=" + FFolder, "XDG_RUNTIME_DIR=" + Run, "PIPEWIRE_RUNTIME_DIR=" + Run,
                  "XDG_CONFIG_HOME=" + Config},
                 FFolder, LogPath, true, Message);
    if (FPid < 0 || !WaitForSocket(FPid, Socket, LogPath, "pipewire-pulse", Message)) {
        Stop();
        return false;
    }
    // PIPEWIRE_RUNTIME_DIR for pw-dump and SDL's own PipeWire driver.
    ::setenv("PIPEWIRE_RUNTIME_DIR", Run.c_str(), 1);
    std::string Output;
    if (!LoadSink(FSinkName, FChannels, FExtraSinkArgs, &Output)) {
        Message = "cannot make the null sink: " + Output + "\n" + ReadFile(LogPath);
        Stop();
        return false;
    }
    return true;
}

bool TPulseServer::LoadSink(const std::string& Name, unsigned Channels,
                            const std::string& ExtraArgs, std::string* Output) {
    std::string Args = "load-module module-null-sink sink_name=" + ShellQuote(Name) +
                       " rate=44100 channels=" + std::to_string(Channels);
    if (FKind == TServerKind::PulseAudio) {
        Args += " format=s16le norewinds=1";
    } else {
        // Running all the time, as a sound card's sink is while anything
        // uses it: PipeWire 1.x sets no volume on a suspended null sink.
        Args += " sink_properties=node.always-process=true";
        if (Channels == 2 && ExtraArgs.find("channel_map") == std::string::npos)
            Args += " channel_map=front-left,front-right";
        else if (Channels == 1 && ExtraArgs.find("channel_map") == std::string::npos)
            Args += " channel_map=mono";
    }
    if (!ExtraArgs.empty())
        Args += " " + ExtraArgs;
    std::string Index;
    if (!Pactl(Args, &Index))
        return Output != nullptr ? (*Output = Index, false) : false;
    FSinkModules.emplace_back(Name, Index.substr(0, Index.find_first_of("\r\n")));
    // The session manager makes the node a sink in its own time.
    if (HasSinkWithin(Name, true))
        return true;
    if (Output != nullptr)
        *Output = "the sink " + Name + " did not appear";
    return false;
}

bool TPulseServer::AddSink(const std::string& Name) {
    return Running() && LoadSink(Name, 2, "", nullptr);
}

bool TPulseServer::RemoveSink(const std::string& Name) {
    std::string Index;
    for (const auto& [Sink, Module] : FSinkModules)
        if (Sink == Name)
            Index = Module;
    if (Index.empty()) {
        // A sink made at start: found by its module's arguments.
        std::string Modules;
        if (!Pactl("list short modules", &Modules))
            return false;
        std::stringstream Lines(Modules);
        std::string Line;
        while (std::getline(Lines, Line))
            if (Line.find("module-null-sink") != std::string::npos &&
                Line.find("sink_name=" + Name + " ") != std::string::npos)
                Index = Line.substr(0, Line.find('\t'));
    }
    if (Index.empty() || !Pactl("unload-module " + Index))
        return false;
    return HasSinkWithin(Name, false);
}

bool TPulseServer::SetDefaultSink(const std::string& Name) const {
    // PipeWire refuses the choice until its session manager has set up
    // where defaults are kept, and takes it over in its own time.
    return WaitUntil(
        [&] { return Pactl("set-default-sink " + ShellQuote(Name)) && DefaultSink() == Name; });
}

bool TPulseServer::HasSinkWithin(const std::string& Name, bool Present) const {
    return WaitUntil([&] {
        std::string Sinks;
        return Pactl("list short sinks", &Sinks) &&
               (Sinks.find("\t" + Name + "\t") != std::string::npos) == Present;
    });
}

std::string TPulseServer::DefaultSink() const {
    std::string Output;
    if (!Pactl("get-default-sink", &Output))
        return {};
    return Output.substr(0, Output.find_first_of("\r\n"));
}

void TPulseServer::Stop() {
    if (FPid > 0) {
        // The whole PipeWire session: its process group.
        ::kill(FKind == TServerKind::PipeWire ? -FPid : FPid, SIGKILL);
        int Status = 0;
        while (::waitpid(FPid, &Status, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
    }
    if (!FFolder.empty()) {
        std::error_code Ignored;
        std::filesystem::remove_all(FFolder, Ignored);
        FFolder.clear();
    }
}

void TPulseServer::Freeze() {
    if (FPid > 0)
        ::kill(FKind == TServerKind::PipeWire ? -FPid : FPid, SIGSTOP);
}

void TPulseServer::Thaw() {
    if (FPid > 0)
        ::kill(FKind == TServerKind::PipeWire ? -FPid : FPid, SIGCONT);
}

std::string TPulseServer::Run(const std::string& Command) {
    std::string Output;
    FILE* Pipe = ::popen(("LC_ALL=C timeout -k 2 10 " + Command + " 2>/dev/null").c_str(), "r");
    if (Pipe == nullptr)
        return Output;
    char Buffer[4096];
    std::size_t Count;
    while ((Count = std::fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0)
        Output.append(Buffer, Count);
    ::pclose(Pipe);
    return Output;
}

bool TPulseServer::Pactl(const std::string& Args, std::string* Out) const {
    if (Out != nullptr)
        Out->clear();
    if (FAddress.empty())
        return false;
    const std::string Command =
        "LC_ALL=C timeout -k 2 10 pactl --server=" + ShellQuote(FAddress) + " " + Args + " 2>&1";
    FILE* Pipe = ::popen(Command.c_str(), "r");
    if (Pipe == nullptr)
        return false;
    char Buffer[4096];
    std::size_t Count;
    while ((Count = std::fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0) {
        if (Out != nullptr)
            Out->append(Buffer, Count);
    }
    const int Status = ::pclose(Pipe);
    return Status != -1 && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

long long TPulseServer::StreamBufferLatencyUs(long long Enough,
                                              std::chrono::milliseconds Within) const {
    const auto End = std::chrono::steady_clock::now() + Within;
    long long Highest = -1;
    for (;;) {
        std::string Output;
        if (FKind == TServerKind::PulseAudio) {
            const std::string Key = "Buffer Latency: ";
            if (Pactl("list sink-inputs", &Output))
                if (const std::size_t At = Output.find(Key); At != std::string::npos)
                    Highest = std::max(Highest, std::atoll(Output.c_str() + At + Key.size()));
        } else {
            // pipewire-pulse reports no buffer latency; what it granted the
            // stream is its target length, in bytes of 16-bit stereo.
            const std::string Key = "\"pulse.attr.tlength\": ";
            Output = Run("env PIPEWIRE_RUNTIME_DIR=" + ShellQuote(FFolder + "/run") + " pw-dump");
            if (const std::size_t At = Output.find(Key); At != std::string::npos)
                Highest = std::max(Highest, std::atoll(Output.c_str() + At + Key.size()) * 1000000 /
                                                (4 * 44100));
        }
        if (Highest >= Enough || std::chrono::steady_clock::now() >= End)
            return Highest;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::uint32_t> TPulseServer::SinkVolumes() const {
    return SinkVolumes(FSinkName);
}

bool TPulseServer::SetSinkVolumes(const std::vector<std::uint32_t>& Volumes) const {
    return SetSinkVolumes(FSinkName, Volumes);
}

std::vector<std::uint32_t> TPulseServer::SinkVolumes(const std::string& Name) const {
    // "Volume: front-left: 24248 /  37% / -25.91 dB,   front-right: ..." is
    // read as the raw number after each "<position>: ".
    std::string Output;
    std::vector<std::uint32_t> Volumes;
    if (!Pactl("get-sink-volume " + ShellQuote(Name), &Output))
        return Volumes;
    const std::string FirstLine = Output.substr(0, Output.find('\n'));
    std::size_t At = FirstLine.find(':');
    while ((At = FirstLine.find(": ", At + 1)) != std::string::npos) {
        At += 2;
        std::size_t Used = 0;
        try {
            Volumes.push_back(static_cast<std::uint32_t>(std::stoul(FirstLine.substr(At), &Used)));
        } catch (const std::exception&) {
            return {};
        }
    }
    return Volumes;
}

bool TPulseServer::SetSinkVolumes(const std::string& Name,
                                  const std::vector<std::uint32_t>& Volumes) const {
    std::string Args = "set-sink-volume " + ShellQuote(Name);
    for (const std::uint32_t Volume : Volumes) {
        Args += ' ';
        Args += std::to_string(Volume);
    }
    return Pactl(Args);
}

// The recording runs on a libpulse threaded main loop; the received bytes
// are guarded by that loop's lock.
struct TPulseCapture::TState {
    pa_threaded_mainloop* Loop = nullptr;
    pa_context* Context = nullptr;
    pa_stream* Stream = nullptr;
    std::vector<std::uint8_t> Bytes;
    std::size_t MaxBytes = 0;

    static void OnRead(pa_stream* Stream, std::size_t, void* User) {
        auto* State = static_cast<TState*>(User);
        const void* Data = nullptr;
        std::size_t Size = 0;
        while (pa_stream_readable_size(Stream) > 0) {
            if (pa_stream_peek(Stream, &Data, &Size) < 0 || Size == 0)
                return;
            // A hole (no data for a stretch) is recorded as silence.
            const std::size_t Room = State->MaxBytes - State->Bytes.size();
            const std::size_t Taken = std::min(Room, Size);
            if (Data != nullptr) {
                const auto* First = static_cast<const std::uint8_t*>(Data);
                State->Bytes.insert(State->Bytes.end(), First, First + Taken);
            } else {
                State->Bytes.insert(State->Bytes.end(), Taken, 0);
            }
            pa_stream_drop(Stream);
        }
    }

    std::vector<std::int16_t> Samples() const {
        std::vector<std::int16_t> Out(Bytes.size() / 4 * 2);
        for (std::size_t I = 0; I < Out.size(); ++I)
            Out[I] = static_cast<std::int16_t>(Bytes[2 * I] | (Bytes[2 * I + 1] << 8));
        return Out;
    }

    std::size_t Frames() {
        pa_threaded_mainloop_lock(Loop);
        const std::size_t Count = Bytes.size() / 4;
        pa_threaded_mainloop_unlock(Loop);
        return Count;
    }

    void Close() {
        if (Loop == nullptr)
            return;
        pa_threaded_mainloop_lock(Loop);
        if (Stream != nullptr) {
            pa_stream_set_read_callback(Stream, nullptr, nullptr);
            pa_stream_disconnect(Stream);
            pa_stream_unref(Stream);
            Stream = nullptr;
        }
        if (Context != nullptr) {
            pa_context_disconnect(Context);
            pa_context_unref(Context);
            Context = nullptr;
        }
        pa_threaded_mainloop_unlock(Loop);
        pa_threaded_mainloop_stop(Loop);
        pa_threaded_mainloop_free(Loop);
        Loop = nullptr;
    }
};

TPulseCapture::TPulseCapture(const TPulseServer& Server) : FServer(Server) {}

TPulseCapture::~TPulseCapture() {
    if (FState != nullptr)
        FState->Close();
}

bool TPulseCapture::Start(std::string* Error, unsigned MaxSeconds) {
    std::string Ignored;
    std::string& Message = Error != nullptr ? *Error : Ignored;
    if (FState != nullptr)
        FState->Close();
    FState = std::make_unique<TState>();
    TState& State = *FState;
    State.MaxBytes = std::size_t{MaxSeconds} * 44100 * 4;

    State.Loop = pa_threaded_mainloop_new();
    if (State.Loop == nullptr || pa_threaded_mainloop_start(State.Loop) < 0) {
        Message = "cannot start a libpulse main loop";
        return false;
    }

    // Polls the loop's objects under its lock until Ready says yes, Failed
    // says no, or the time is up.
    const auto WaitFor = [&State](auto Ready, auto Failed) {
        const auto Deadline = TClock::now() + ConnectTimeout;
        for (;;) {
            pa_threaded_mainloop_lock(State.Loop);
            const bool IsReady = Ready();
            const bool HasFailed = Failed();
            pa_threaded_mainloop_unlock(State.Loop);
            if (IsReady)
                return true;
            if (HasFailed || TClock::now() > Deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    pa_threaded_mainloop_lock(State.Loop);
    State.Context = pa_context_new(pa_threaded_mainloop_get_api(State.Loop), "drvarden-capture");
    const bool Connecting = State.Context != nullptr &&
                            pa_context_connect(State.Context, FServer.ServerAddress().c_str(),
                                               PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    pa_threaded_mainloop_unlock(State.Loop);
    if (!Connecting ||
        !WaitFor([&] { return pa_context_get_state(State.Context) == PA_CONTEXT_READY; },
                 [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(State.Context)); })) {
        Message = "cannot connect to " + FServer.ServerAddress();
        State.Close();
        return false;
    }

    const pa_sample_spec Spec{PA_SAMPLE_S16LE, 44100, 2};
    // Small fragments, so that what has been played arrives soon after.
    pa_buffer_attr Buffer{};
    Buffer.maxlength = static_cast<std::uint32_t>(-1);
    Buffer.fragsize = 441 * 4;
    const std::string Monitor = FServer.MonitorName();
    pa_threaded_mainloop_lock(State.Loop);
    // Made from a format rather than from sample parameters: the client
    // library then leaves the buffer sizes asked for here as they are, where
    // it would take a PULSE_LATENCY_MSEC of the test process's environment
    // (the sound layers ask for 400 ms through it) for the recording too.
    pa_format_info* Format = pa_format_info_from_sample_spec(&Spec, nullptr);
    State.Stream = pa_stream_new_extended(State.Context, "capture", &Format, 1, nullptr);
    pa_format_info_free(Format);
    bool Recording = State.Stream != nullptr;
    if (Recording) {
        pa_stream_set_read_callback(State.Stream, &TState::OnRead, &State);
        Recording =
            pa_stream_connect_record(State.Stream, Monitor.c_str(), &Buffer,
                                     static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                                    PA_STREAM_DONT_MOVE)) >= 0;
    }
    pa_threaded_mainloop_unlock(State.Loop);
    if (!Recording ||
        !WaitFor([&] { return pa_stream_get_state(State.Stream) == PA_STREAM_READY; },
                 [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(State.Stream)); })) {
        Message = "cannot record " + Monitor;
        State.Close();
        return false;
    }
    // Recording once the monitor delivers (silence, while nothing plays): a
    // PipeWire graph takes the new stream in at its next period, up to
    // 186 ms in the test session, and a sound started before that would
    // lose its start to the recording.
    if (!WaitFor([&] { return !State.Bytes.empty(); },
                 [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(State.Stream)); })) {
        Message = "nothing comes from " + Monitor;
        State.Close();
        return false;
    }
    return true;
}

std::size_t TPulseCapture::Frames() {
    return FState != nullptr && FState->Loop != nullptr ? FState->Frames() : 0;
}

bool TPulseCapture::WaitForFrames(std::size_t Frames, std::chrono::milliseconds Timeout) {
    if (FState == nullptr || FState->Loop == nullptr)
        return false;
    const auto Deadline = TClock::now() + Timeout;
    while (FState->Frames() < Frames) {
        if (TClock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<std::int16_t> TPulseCapture::Samples() {
    if (FState == nullptr || FState->Loop == nullptr)
        return {};
    pa_threaded_mainloop_lock(FState->Loop);
    std::vector<std::int16_t> Copy = FState->Samples();
    pa_threaded_mainloop_unlock(FState->Loop);
    return Copy;
}

std::vector<std::int16_t> TPulseCapture::Stop() {
    if (FState == nullptr)
        return {};
    FState->Close();
    std::vector<std::int16_t> Samples = FState->Samples();
    FState.reset();
    return Samples;
}

} // namespace TestSupport
