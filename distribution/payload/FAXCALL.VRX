/* FAXCALL.VRX: REXX script that VOK runs to send a fax.          */
/* Demonstration distribution: nothing runs it.  Setup keeps your  */
/* copy of this file when it installs over an earlier installation. */
exit 0
