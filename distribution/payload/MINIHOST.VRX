/* MINIHOST.VRX: REXX script of VOK's small host mode.             */
/* Demonstration distribution: nothing runs it.  Setup keeps your  */
/* copy of this file when it installs over an earlier installation. */
exit 0
