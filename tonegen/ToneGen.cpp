/*
 * Implements TToneGen. Setters clamp and store their values and mark the tone, plain or enveloped
 * image stale. PlayTone renders only when the matching flags say so, and RenderTone builds a WAV
 * header, fills the buffer with silence and mixes the voices planned from ToneSettings. One image
 * is held at a time: a rendering leaves the plain flag clean and the envelope flag stale, and
 * ApplyEnvelope swaps the two. The sound player is stopped before any image is released, since a
 * background sound may still be reading it. A per-process instance count decides which instance
 * saves the device volume and which puts it back, and the partial table travels through the filer
 * as a binary property of 12-byte rows after a 4-byte index.
 */
#include "ToneGen.h"

#include "ClassRegistry.h"
#include "Envelope.h"
#include "FileExport.h"
#include "MMSystem.h"
#include "MessageBox.h"
#include "NoteNames.h"
#include "RandomGenerator.h"
#include "ToneRender.h"
#include "WaveImage.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// Shared by all instances of the unit.
std::int32_t InstanceCount = 0;
// Meaningful only while SavedVolumeValid is set; it holds the 32-bit two-half value
// GetSystemVolume returned.
std::uint32_t SavedVolume = 0;
// Whether SavedVolume holds a volume that was actually read from the device.
// Without it a failed read would be "restored" as 0 and mute the output.
bool SavedVolumeValid = false;

} // namespace

// The dirty flags start set, so the first Play or PlayADSR renders; until then there is no image.
TToneGen::TToneGen(TComponent* AOwner) : TComponent(AOwner) {
    FToneDirty = LongTrue;
    FEnvelopeDirty = LongTrue;
    FPlainDirty = LongTrue;
    FStopped = LongTrue;
    FWaveImage = nullptr;
    FWaveImageSize = 0;

    // These defaults match the ones declared in Published.
    FFrequency = 440;
    FDuration = 100;
    FWaveform = tgSine;
    FAttack = 10;
    FHold = 5;
    FDecay = 20;
    FSustain = 50;
    FRelease = 30;
    FAsync = LongTrue;
    FLoop = LongFalse;
    FResolution = tg16Bit;
    FQuality = tgHiQ;
    FLeftVolume = 100;
    FRightVolume = 100;
    FStereo = LongFalse;
    FAMUseMultiplier = LongTrue;
    FOctave = 4;
    FAMLevel = tgAMLevel1;

    // ResetAM must come first, because the three current partial properties below are copied from
    // the table row of FAMLevel, which would otherwise be uninitialised.
    ResetAM();
    FAMFrequency = FAMFrequencies[FAMLevel];
    FAMWaveform = FAMWaveforms[FAMLevel];
    FAMAmplitude = FAMAmplitudes[FAMLevel];
    // Every partial starts reading note names in the main tone's octave, 4.
    for (std::int32_t& Octave : FAMOctaves)
        Octave = FOctave;
    // Set before the volume block below, which reads and sets this device.
    FWaveOutDevice = 0;

    // Only the first run-time instance saves and changes the volume; instances in the designer
    // never touch it.
    if (InstanceCount == 0 && !IsDesigning()) {
        // Setting full volume is only safe when the volume it replaces is
        // known and can be put back at the end.
        if (const auto Volume = GetSystemVolume()) {
            SavedVolume = *Volume;
            SavedVolumeValid = true;
            ApplyVolume();
        }
    }
    // Counted at design time too, matching the unconditional decrement in the destructor.
    ++InstanceCount;
}

TToneGen::~TToneGen() {
    // Stop comes before ReleaseImage, so a background sound no longer reads the block being freed.
    Stop();
    ReleaseImage();
    --InstanceCount;
    // Only the last instance restores, and only a volume that was really read; clearing the flag
    // keeps a stale value from being restored by a later last instance whose read failed.
    if (InstanceCount == 0 && !IsDesigning() && SavedVolumeValid) {
        waveOutReleaseVolume(FWaveOutDevice, SavedVolume);
        SavedVolumeValid = false;
    }
}

// An out-of-range value becomes the nearer bound: with 20..20000, Value 5 returns 20 and 25000
// returns 20000, after the design-time message.
std::int16_t TToneGen::CheckRange(std::int16_t Lo, std::int16_t Hi, std::int16_t Value) {
    if (Lo <= Value && Value <= Hi)
        return Value;
    ReportRange(Lo, Hi);
    return Value > Hi ? Hi : Lo;
}

// At run time the clamp stays silent.
void TToneGen::ReportRange(std::int16_t Lo, std::int16_t Hi) {
    if (IsDesigning())
        MessageBoxA(nullptr,
                    "Value must be between " + std::to_string(Lo) + " and " + std::to_string(Hi),
                    "Error", MB_OK | MB_ICONERROR);
}

void TToneGen::SetFrequency(std::int16_t Value) {
    FToneDirty = LongTrue;
    FFrequency = CheckRange(20, 20000, Value);
}

void TToneGen::SetDuration(std::int16_t Value) {
    FToneDirty = LongTrue;
    FDuration = CheckRange(10, 32767, Value);
}

void TToneGen::SetWaveform(TTGWave Value) {
    FToneDirty = LongTrue;
    FWaveform = Value;
}

// Only the envelope flag is set, so a change here forces PlayADSR to re-render but leaves a
// current plain image usable by Play.
void TToneGen::SetEnvelopePercent(std::int16_t& Field, std::int16_t Value) {
    FEnvelopeDirty = LongTrue;
    Field = CheckPercent(Value);
}

void TToneGen::SetAttack(std::int16_t Value) {
    SetEnvelopePercent(FAttack, Value);
}

void TToneGen::SetHold(std::int16_t Value) {
    SetEnvelopePercent(FHold, Value);
}

void TToneGen::SetDecay(std::int16_t Value) {
    SetEnvelopePercent(FDecay, Value);
}

void TToneGen::SetSustain(std::int16_t Value) {
    SetEnvelopePercent(FSustain, Value);
}

void TToneGen::SetRelease(std::int16_t Value) {
    SetEnvelopePercent(FRelease, Value);
}

void TToneGen::SetResolution(TTGResolution Value) {
    FToneDirty = LongTrue;
    FResolution = Value;
}

void TToneGen::SetQuality(TTGQuality Value) {
    FToneDirty = LongTrue;
    FQuality = Value;
}

// A volume change reaches the device at once unless a background sound is
// running; then it waits for the next play or preset, so that a playing tone
// does not jump in level.
void TToneGen::SetLeftVolume(std::int16_t Value) {
    // No dirty flag is set: the volume belongs to the device, not to the image.
    FLeftVolume = CheckPercent(Value);
    if (IsLoading() || FStopped != 0)
        ApplyVolume();
}

void TToneGen::SetRightVolume(std::int16_t Value) {
    FRightVolume = CheckPercent(Value);
    if (IsLoading() || FStopped != 0)
        ApplyVolume();
}

void TToneGen::SetStereo(bool Value) {
    FToneDirty = LongTrue;
    FStereo = ToLongBool(Value);
}

void TToneGen::SetAMLevel(TTGAMLevel Value) {
    // Levels past the table are ignored, not clamped.
    if (Value >= AMLevelCount)
        return;
    // Must come before the setters, which write into the row FAMLevel selects.
    FAMLevel = Value;
    // Going through the setters writes the row back through CheckPercent, so an amplitude outside
    // 0..100 stored by SetAMParameter is clamped in the row too, and the tone is marked stale even
    // when nothing changed.
    SetAMAmplitude(FAMAmplitudes[Value]);
    SetAMWaveform(FAMWaveforms[Value]);
    SetAMFrequency(FAMFrequencies[Value]);
}

void TToneGen::SetAMAmplitude(std::int16_t Value) {
    // Afterwards the current property and the selected row hold the same value.
    const std::int16_t A = CheckPercent(Value);
    FAMAmplitude = A;
    FAMAmplitudes[FAMLevel] = A;
    FToneDirty = LongTrue;
}

void TToneGen::SetAMWaveform(TTGWave Value) {
    FAMWaveform = Value;
    FAMWaveforms[FAMLevel] = Value;
    FToneDirty = LongTrue;
}

void TToneGen::SetAMFrequency(float Value) {
    FAMFrequency = Value;
    FAMFrequencies[FAMLevel] = Value;
    FToneDirty = LongTrue;
}

void TToneGen::SetAMUseMultiplier(bool Value) {
    FAMUseMultiplier = ToLongBool(Value);
    FToneDirty = LongTrue;
}

void TToneGen::ResetAM() {
    for (int K = 0; K < AMLevelCount; ++K) {
        FAMAmplitudes[K] = 0;
        FAMWaveforms[K] = tgSine;
        // The default multiples are 0.5, 1.0, 1.5 and so on up to 4.0 in the eighth row, all with
        // amplitude 0.
        FAMFrequencies[K] = static_cast<float>((K + 1.0) / 2.0);
    }
    // Only the table is reset; the current AMAmplitude, AMWaveform and AMFrequency keep their
    // values.
    FToneDirty = LongTrue;
}

void TToneGen::SetAMParameter(TTGAMLevel Level, std::int16_t Amplitude, float Frequency,
                              TTGWave Waveform) {
    if (Level >= AMLevelCount)
        return;
    // No range checks and no copy into the current partial properties, even when Level equals
    // FAMLevel.
    FAMFrequencies[Level] = Frequency;
    FAMWaveforms[Level] = Waveform;
    FAMAmplitudes[Level] = Amplitude;
    FToneDirty = LongTrue;
}

std::int32_t TToneGen::SetNote(const std::string& Note) {
    // NoteToFrequency reads the last octave and may change O; the change is kept only when a
    // frequency results.
    std::int32_t O = FOctave;
    const std::int32_t F = NoteToFrequency(Note, O);
    if (F > 0) {
        // Always within the property's range.
        SetFrequency(static_cast<std::int16_t>(F));
        // SetFrequency has already marked the tone stale; FOctave changes only on success.
        FOctave = O;
        FToneDirty = LongTrue;
    }
    return F;
}

float TToneGen::SetAMNote(TTGAMLevel Level, const std::string& Note) {
    if (Level >= AMLevelCount)
        return 0.0f;
    // Each partial level keeps its own octave, separate from the main tone's.
    std::int32_t O = FAMOctaves[Level];
    const std::int32_t F = NoteToFrequency(Note, O);
    if (F <= 0)
        return 0.0f;
    float X = static_cast<float>(F);
    // Stored as a multiple of the main frequency of the moment: the quotient
    // of the single-precision frequency, taken in extended precision and
    // rounded to single precision.
    if (FAMUseMultiplier != 0)
        X = static_cast<float>(static_cast<long double>(X) / static_cast<long double>(FFrequency));
    FAMFrequencies[Level] = X;
    FAMOctaves[Level] = O;
    FToneDirty = LongTrue;
    return X;
}

TToneGen::TAMRow TToneGen::AMRow(TTGAMLevel Level) const {
    // A level outside the table reads as a zero row.
    if (Level >= AMLevelCount)
        return TAMRow{0, tgSine, 0.0f};
    return TAMRow{FAMAmplitudes[Level], FAMWaveforms[Level], FAMFrequencies[Level]};
}

void TToneGen::ApplyVolume() {
    // Percent to a 16-bit level: 100 gives 65535, and 50 gives 32767 (3276750 divided by 100 in
    // integers).
    const std::int32_t Left = FLeftVolume * 65535 / 100;
    const std::int32_t Right = FRightVolume * 65535 / 100;
    // The right channel goes into the high half; unsigned arithmetic keeps
    // the shift of 65535 into bit 31 defined.
    const std::uint32_t Value =
        static_cast<std::uint32_t>(Left) + static_cast<std::uint32_t>(Right) * 65536u;
    waveOutSetVolume(FWaveOutDevice, Value);
}

std::optional<std::uint32_t> TToneGen::GetSystemVolume() {
    WAVEOUTCAPSA Caps{};
    // The capabilities are needed only for the WAVECAPS_LRVOLUME bit tested below.
    if (waveOutGetDevCapsA(FWaveOutDevice, &Caps, sizeof Caps) != MMSYSERR_NOERROR)
        return std::nullopt;
    // Held rather than read: where other processes of ours hold the device
    // too, the volume to put back is the one found before the first of them
    // began, not the full volume they have set since.
    std::uint32_t Value = 0;
    if (waveOutHoldVolume(FWaveOutDevice, &Value) != MMSYSERR_NOERROR)
        return std::nullopt;
    // A device with one level for both channels reports it in the low half;
    // copying it into the high half makes it a two-channel value that can be
    // set back later.
    if ((Caps.dwSupport & WAVECAPS_LRVOLUME) == 0)
        Value *= 65537u;
    return Value;
}

void TToneGen::StopSoundPlayer() {
    // A null sound name tells PlaySoundA to stop the sound it is playing.
    PlaySoundA(nullptr, nullptr, 0);
}

void TToneGen::Stop() {
    StopSoundPlayer();
    FStopped = LongTrue;
}

void TToneGen::StartPlayback() {
    // Stopping first keeps the old sound from running on while the new one starts, and leaves the
    // component marked stopped until PlayTone decides otherwise.
    Stop();
    ApplyVolume();
    // A looped sound is always played in the background.
    DWORD Flags = SND_MEMORY | SND_SYNC;
    // Loop takes precedence over Async; SND_SYNC is used only when both are off.
    if (FLoop != 0)
        Flags = SND_MEMORY | SND_ASYNC | SND_LOOP;
    else if (FAsync != 0)
        Flags = SND_MEMORY | SND_ASYNC;
    // After a failed rendering there is no image: the volume is still set, but nothing plays.
    if (FWaveImage != nullptr)
        PlaySoundA(reinterpret_cast<const char*>(FWaveImage), nullptr, Flags);
}

void TToneGen::PlayTone(TToneShape Shape) {
    // After Play the image is plain and FEnvelopeDirty is set, so a following PlayADSR re-renders,
    // while a second Play reuses the image as it is.
    const TLongBool ImageDirty = Shape == TToneShape::Enveloped ? FEnvelopeDirty : FPlainDirty;
    // A failed rendering leaves no image, and then nothing is played.
    if (FToneDirty != 0 || ImageDirty != 0)
        RenderTone(Shape);
    StartPlayback();
    // A synchronous play has ended by now, so the component counts as stopped; a background or
    // looped play leaves it running, which defers the volume setters.
    FStopped = ToLongBool(FAsync == 0 && FLoop == 0);
}

void TToneGen::Play() {
    PlayTone(TToneShape::Plain);
}

void TToneGen::PlayADSR() {
    PlayTone(TToneShape::Enveloped);
}

void TToneGen::PresetVolume() {
    ApplyVolume();
}

bool TToneGen::Prepare() {
    // Sets the volume first, then renders unconditionally, even when no flag is set.
    ApplyVolume();
    return RenderTone(TToneShape::Plain);
}

bool TToneGen::PrepareADSR() {
    ApplyVolume();
    return RenderTone(TToneShape::Enveloped);
}

void TToneGen::ReleaseImage() {
    // Deleting nullptr does nothing, so this also works before the first rendering.
    delete[] FWaveImage;
    FWaveImage = nullptr;
    FWaveImageSize = 0;
}

TToneSettings TToneGen::ToneSettings() const {
    // Value-initialised, so any field not set below is zero.
    TToneSettings Settings{};
    Settings.Frequency = FFrequency;
    Settings.Waveform = FWaveform;
    Settings.UseMultiplier = FAMUseMultiplier != 0;
    for (int K = 0; K < AMLevelCount; ++K) {
        Settings.AMAmplitudes[K] = FAMAmplitudes[K];
        Settings.AMWaveforms[K] = FAMWaveforms[K];
        Settings.AMFrequencies[K] = FAMFrequencies[K];
    }
    return Settings;
}

bool TToneGen::RenderTone(TToneShape Shape) {
    // The shared generator is reseeded with 1 for the rendering, and the caller's seed is put back
    // on every exit, so each rendering starts the generator from the same state.
    const std::uint32_t CallersSeed = RandSeed;
    RandSeed = 1;

    const bool Stereo = FStereo != 0;
    const TToneFormat Format{FResolution, FQuality, Stereo};
    // D is the size of the sample data for this format and duration; the header is built for it
    // before the old image is released.
    const std::uint32_t D = WaveDataSize(FResolution, FQuality, Stereo, FDuration);
    TWaveHeader Header;
    WriteWaveHeader(Format, D, Header);

    // The player may still be reading the old image in the background.
    StopSoundPlayer();
    ReleaseImage();

    // Header plus data; the leading :: reaches the free function, not the member accessor of the
    // same name.
    const auto Size = static_cast<std::size_t>(::WaveImageSize(D));
    // With nothrow, a failed allocation makes the rendering return false with no image instead of
    // throwing.
    FWaveImage = new (std::nothrow) std::uint8_t[Size];
    if (FWaveImage == nullptr) {
        RandSeed = CallersSeed;
        return false;
    }
    FWaveImageSize = static_cast<std::int32_t>(Size);
    // Filled with the format's silence value first, so any byte left unwritten is silence.
    std::memset(FWaveImage, SilenceByte(FResolution), Size);
    std::memcpy(FWaveImage, Header.Bytes, WaveHeaderSize);

    const TVoicePlan Plan = PlanVoices(ToneSettings());
    // A multiplied partial frequency is bounded like the Frequency property,
    // with the same design-time message.
    for (int K = 0; K < AMLevelCount; ++K)
        if ((Plan.ClampedPartials & (1u << K)) != 0)
            ReportRange(20, 20000);

    // On failure the half-written image is dropped, so a partial tone can never be played or
    // exported.
    if (!RenderVoices(FWaveImage + WaveHeaderSize, D, Format, Plan.Voices)) {
        ReleaseImage();
        RandSeed = CallersSeed;
        return false;
    }
    // The buffer now holds the plain tone, and the enveloped one counts as stale until
    // ApplyEnvelope reshapes this same buffer.
    FEnvelopeDirty = LongTrue;
    FToneDirty = LongFalse;
    FPlainDirty = LongFalse;

    if (Shape == TToneShape::Enveloped)
        ApplyEnvelope(FWaveImage + WaveHeaderSize, D, Stereo);

    RandSeed = CallersSeed;
    return true;
}

void TToneGen::ApplyEnvelope(std::uint8_t* Data, std::uint32_t DataSize, bool Stereo) {
    ::ApplyEnvelope(Data, DataSize, Stereo, FResolution,
                    TEnvelopeShares{FAttack, FHold, FDecay, FSustain, FRelease});
    // The buffer now holds the enveloped tone, so the plain image counts as stale and the next
    // Play re-renders.
    FEnvelopeDirty = LongFalse;
    FToneDirty = LongFalse;
    FPlainDirty = LongTrue;
}

TLongBool TToneGen::ExportFile(const std::string& FileName) const {
    // Without an image nothing is written, and an existing file is left untouched.
    if (FWaveImage == nullptr)
        return LongFalse;
    return ToLongBool(
        WriteFileReplacing(FileName, FWaveImage, static_cast<std::size_t>(FWaveImageSize)));
}

const TPublishedProperties& TToneGen::Published() const {
    static const std::vector<std::string> Waves{"tgSine", "tgSquare", "tgTriangle", "tgSawtooth",
                                                "tgNoise"};
    // Built once on the first call from the base class table; each entry pairs a getter and a
    // setter, mostly with a default, in declaration order.
    static const TPublishedProperties Properties =
        TPublishedProperties(TComponent::PublishedProperties())
            .Integer("Frequency", &TToneGen::Frequency, &TToneGen::SetFrequency, 440)
            .Integer("Duration", &TToneGen::Duration, &TToneGen::SetDuration, 100)
            .Enumeration("Waveform", &TToneGen::Waveform, &TToneGen::SetWaveform, Waves, tgSine)
            .Integer("Attack", &TToneGen::Attack, &TToneGen::SetAttack, 10)
            .Integer("Hold", &TToneGen::Hold, &TToneGen::SetHold, 5)
            .Integer("Decay", &TToneGen::Decay, &TToneGen::SetDecay, 20)
            .Integer("Sustain", &TToneGen::Sustain, &TToneGen::SetSustain, 50)
            .Integer("Release", &TToneGen::Release, &TToneGen::SetRelease, 30)
            .Boolean("Async", &TToneGen::Async, &TToneGen::SetAsync, true)
            .Boolean("Loop", &TToneGen::Loop, &TToneGen::SetLoop, false)
            .Enumeration("Resolution", &TToneGen::Resolution, &TToneGen::SetResolution,
                         {"tg16Bit", "tg8Bit"}, tg16Bit)
            .Enumeration("Quality", &TToneGen::Quality, &TToneGen::SetQuality, {"tgHiQ", "tgLoQ"},
                         tgHiQ)
            .Integer("LeftVolume", &TToneGen::LeftVolume, &TToneGen::SetLeftVolume, 100)
            .Integer("RightVolume", &TToneGen::RightVolume, &TToneGen::SetRightVolume, 100)
            .Boolean("Stereo", &TToneGen::Stereo, &TToneGen::SetStereo, false)
            .Enumeration("AMLevel", &TToneGen::AMLevel, &TToneGen::SetAMLevel,
                         {"tgAMLevel1", "tgAMLevel2", "tgAMLevel3", "tgAMLevel4", "tgAMLevel5",
                          "tgAMLevel6", "tgAMLevel7", "tgAMLevel8"},
                         tgAMLevel1)
            // The three partial-tone properties declare no default.
            .Integer("AMAmplitude", &TToneGen::AMAmplitude, &TToneGen::SetAMAmplitude)
            .Enumeration("AMWaveform", &TToneGen::AMWaveform, &TToneGen::SetAMWaveform, Waves)
            .Single("AMFrequency", &TToneGen::AMFrequency, &TToneGen::SetAMFrequency)
            .Boolean("AMUseMultiplier", &TToneGen::AMUseMultiplier, &TToneGen::SetAMUseMultiplier,
                     true);
    return Properties;
}

void TToneGen::DefineProperties(TFiler& Filer) {
    TComponent::DefineProperties(Filer);
    // Written to every stream, whatever the table holds.
    constexpr bool HasData = true;
    // The lambdas capture this, so the filer may call them only while this component exists.
    Filer.DefineBinaryProperty(
        "AMArrayData", [this](TMemoryStream& Stream) { ReadAMArray(Stream); },
        [this](TMemoryStream& Stream) { WriteAMArray(Stream); }, HasData);
}

namespace {

void WriteLittle32(TMemoryStream& Stream, std::uint32_t Value) {
    // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
    const std::uint8_t Bytes[4] = {
        static_cast<std::uint8_t>(Value), static_cast<std::uint8_t>(Value >> 8),
        static_cast<std::uint8_t>(Value >> 16), static_cast<std::uint8_t>(Value >> 24)};
    Stream.WriteBuffer(Bytes, 4);
}

std::uint32_t ReadLittle32(TMemoryStream& Stream) {
    std::uint8_t B[4];
    Stream.ReadBuffer(B, 4);
    // The inverse of WriteLittle32: the first byte read is the lowest.
    return static_cast<std::uint32_t>(B[0]) | static_cast<std::uint32_t>(B[1]) << 8 |
           static_cast<std::uint32_t>(B[2]) << 16 | static_cast<std::uint32_t>(B[3]) << 24;
}

} // namespace

void TToneGen::WriteAMArray(TMemoryStream& Stream) const {
    // The highest index, AMLevelCount - 1, rather than a count; ReadAMArray adds one.
    WriteLittle32(Stream, static_cast<std::uint32_t>(AMLevelCount - 1));
    for (int K = 0; K < AMLevelCount; ++K) {
        WriteLittle32(Stream,
                      static_cast<std::uint32_t>(static_cast<std::int32_t>(FAMAmplitudes[K])));
        WriteLittle32(Stream, static_cast<std::uint32_t>(FAMWaveforms[K]));
        std::uint32_t Bits;
        // memcpy copies the float's bit pattern without an aliasing cast.
        std::memcpy(&Bits, &FAMFrequencies[K], 4);
        WriteLittle32(Stream, Bits);
    }
}

void TToneGen::ReadAMArray(TMemoryStream& Stream) {
    // An index with bit 31 set reads as negative and leaves the table alone; its 4 bytes have
    // still been consumed.
    const auto Highest = static_cast<std::int32_t>(ReadLittle32(Stream));
    if (Highest < 0)
        return;
    // The whole announced value must be there before a row changes.
    const std::uint64_t Rows = static_cast<std::uint64_t>(Highest) + 1;
    // Eight rows need 96 bytes after the index; a shorter remainder throws before any row changes.
    if (Stream.Size() - Stream.Position() < Rows * 12)
        throw EReadError("Stream read error");
    for (std::uint64_t K = 0; K < Rows; ++K) {
        const std::uint32_t Amplitude = ReadLittle32(Stream);
        const std::uint32_t Waveform = ReadLittle32(Stream);
        const std::uint32_t Bits = ReadLittle32(Stream);
        // Rows beyond the table's eight are read and dropped.
        if (K >= static_cast<std::uint64_t>(AMLevelCount))
            continue;
        // Keeps the low 16 bits, so the sign-extended form written by WriteAMArray comes back as
        // the same amplitude.
        FAMAmplitudes[K] = static_cast<std::int16_t>(Amplitude & 0xFFFFu);
        // Only the low byte becomes the ordinal, and it is not checked against the enumeration's
        // values.
        FAMWaveforms[K] = static_cast<TTGWave>(Waveform & 0xFFu);
        std::memcpy(&FAMFrequencies[K], &Bits, 4);
    }
}

namespace {

// Lets form streams create tone generators by class name.
const bool Registered = [] {
    // Runs during static initialisation of this file, so the class can be found by name when forms
    // are read.
    RegisterComponentClass("TToneGen", [](TComponent* Owner) { return new TToneGen(Owner); });
    return true;
}();

} // namespace
