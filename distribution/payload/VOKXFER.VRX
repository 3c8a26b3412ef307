/* VOKXFER.VRX: REXX script that VOK calls around file transfers.  */
/* Demonstration distribution: nothing runs it.  Setup keeps your  */
/* copy of this file when it installs over an earlier installation. */
exit 0
