// Report mode: options, archive header, entry reports and totals.
#pragma once

int report_options(int &argc, char **&argv);
int report_archive_header();
int report_entries();
