// Where the installation goes: the proposed directory and what an earlier
// installation means for it.  Shared by the directory page and the
// unattended runner; asks its one question through ConfigurationQuestion.
#pragma once

// The question whether the configuration of an earlier installation is to
// be copied into the new directory.
struct ConfigurationQuestion {
    // home is the earlier installation's directory; true for yes.
    virtual bool copy_configuration(const char *home) = 0;

  protected:
    ~ConfigurationQuestion() = default;
};

// Writes the proposed directory of a new installation into out (PATH_SIZE
// bytes): the program-files folder followed by "Vok", or "C:\Programme\Vok"
// when that folder cannot be read.  Returns 1.
int default_install_dir(char *out);

// The proposal, written into out (PATH_SIZE bytes): the directory of /D=,
// else the profile's "HomePath" (which becomes previous_home_path in either
// case), else default_install_dir.
void propose_install_dir(char *out);

// Once install_dir holds the directory: notes whether the product is
// already there, else, for an earlier installation elsewhere, asks whether
// its configuration is to be copied.
void detect_installation(ConfigurationQuestion &question);
