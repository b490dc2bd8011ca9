#include "setup/sound.h"

#include "config/config.h"
#include "foundation/misc.h"
#include "setup/game_select.h"

#include <cstdlib>

int snd_sfxdevice, snd_musicdevice;
int snd_channels, snd_samplerate;
int sfx_volume, music_volume;
int use_libsamplerate;
float libsamplerate_scale;
int gus_ram_kb;
char *gus_patch_path, *music_pack_path, *timidity_cfg_path;
int snd_sbport, snd_sbirq, snd_sbdma, snd_mport;
int snd_maxslicetime_ms;
char *snd_musiccmd, *snd_dmxoption;
int snd_cachesize;
int opl_io_port;
int snd_pitchshift;
int voice_volume, show_talk;

namespace {

void SetEmptyString(char **variable) {
    free(*variable);
    *variable = M_DupString("");
}

} // namespace

// The one list of defaults: applied at program start and by every reset.
void ResetSoundVariables() {
    snd_sfxdevice = 3;
    snd_musicdevice = 3;
    snd_channels = 8;
    snd_samplerate = 44100;
    sfx_volume = 8;
    music_volume = 8;
    use_libsamplerate = 0;
    libsamplerate_scale = 0.65f;
    gus_ram_kb = 1024;
    SetEmptyString(&gus_patch_path);
    SetEmptyString(&music_pack_path);
    SetEmptyString(&timidity_cfg_path);
    snd_sbport = 0;
    snd_sbirq = 0;
    snd_sbdma = 0;
    snd_mport = 0;
    snd_maxslicetime_ms = 28;
    SetEmptyString(&snd_musiccmd);
    SetEmptyString(&snd_dmxoption);
    snd_cachesize = 64 * 1024 * 1024;
    opl_io_port = 0x388;
    snd_pitchshift = 0;
    voice_volume = 15;
    show_talk = 0;
}

namespace {

[[maybe_unused]] const bool defaults_applied = (ResetSoundVariables(), true);

} // namespace

void BindSoundVariables() {
    M_BindConfigInt("snd_sfxdevice", &snd_sfxdevice);
    M_BindConfigInt("snd_musicdevice", &snd_musicdevice);
    M_BindConfigInt("snd_channels", &snd_channels);
    M_BindConfigInt("snd_samplerate", &snd_samplerate);
    M_BindConfigInt("sfx_volume", &sfx_volume);
    M_BindConfigInt("music_volume", &music_volume);
    M_BindConfigInt("use_libsamplerate", &use_libsamplerate);
    M_BindConfigFloat("libsamplerate_scale", &libsamplerate_scale);
    M_BindConfigInt("gus_ram_kb", &gus_ram_kb);
    M_BindConfigString("gus_patch_path", &gus_patch_path);
    M_BindConfigString("music_pack_path", &music_pack_path);
    M_BindConfigString("timidity_cfg_path", &timidity_cfg_path);
    M_BindConfigInt("snd_sbport", &snd_sbport);
    M_BindConfigInt("snd_sbirq", &snd_sbirq);
    M_BindConfigInt("snd_sbdma", &snd_sbdma);
    M_BindConfigInt("snd_mport", &snd_mport);
    M_BindConfigInt("snd_maxslicetime_ms", &snd_maxslicetime_ms);
    M_BindConfigString("snd_musiccmd", &snd_musiccmd);
    M_BindConfigString("snd_dmxoption", &snd_dmxoption);
    M_BindConfigInt("snd_cachesize", &snd_cachesize);
    M_BindConfigInt("opl_io_port", &opl_io_port);
    M_BindConfigInt("snd_pitchshift", &snd_pitchshift);
    if (selected_mission == MISSION_TOLVAR) {
        M_BindConfigInt("voice_volume", &voice_volume);
        M_BindConfigInt("show_talk", &show_talk);
    }

    SetEmptyString(&music_pack_path);
    SetEmptyString(&timidity_cfg_path);
    SetEmptyString(&gus_patch_path);

    bool umbrane_or_runak =
        selected_mission == MISSION_UMBRANE || selected_mission == MISSION_RUNAK;
    snd_pitchshift = umbrane_or_runak ? 1 : 0;

    if (umbrane_or_runak) {
        sfx_volume = 10;
        music_volume = 10;
    } else if (selected_mission == MISSION_TOLVAR) {
        sfx_volume = 8;
        music_volume = 13;
    } else {
        sfx_volume = 8;
        music_volume = 8;
    }
}
