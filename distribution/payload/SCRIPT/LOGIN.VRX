/* LOGIN.VRX: REXX script that logs in to the Norvik mailbox. */
/* Demonstration distribution: nothing runs it. */
exit 0
