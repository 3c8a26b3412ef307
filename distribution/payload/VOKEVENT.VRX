/* VOKEVENT.VRX: REXX script that VOK calls on terminal events.    */
/* Demonstration distribution: nothing runs it.  Setup keeps your  */
/* copy of this file when it installs over an earlier installation. */
exit 0
