; idle_wait.com: a DOS program that waits the way the reader's menu does, for the side-by-side
; idle benchmark (idle_vs_emulator.sh). Mode 13h; every pass waits for the vertical retrace on
; port 3DAh, takes the 10x11 pointer off, asks the mouse driver (INT 33h, 0003h) where it is,
; waits for the retrace to end, saves what lies under the new place and draws the pointer, then
; asks the keyboard (INT 16h, 01h). Escape ends it.
;   nasm -f bin -o idle_wait.com idle_wait.asm
        org     100h
        cpu     186

        mov     ax, 0013h
        int     10h
        xor     ax, ax                  ; the mouse driver, reset
        int     33h
        mov     ax, 0A000h
        mov     es, ax
        xor     di, di                  ; a background to save and restore: stripes of colour
fill:   mov     ax, di
        shr     ax, 3
        stosb
        cmp     di, 64000
        jne     fill
        xor     di, di
        call    grab

pass:   mov     dx, 3DAh
.out:   in      al, dx                  ; out of any retrace in progress
        test    al, 8
        jnz     .out
.in:    in      al, dx                  ; into the next one
        test    al, 8
        jz      .in
        mov     si, under               ; the pointer off: its background back
        mov     di, [where]
        call    block
        mov     ax, 0003h
        int     33h
        shr     cx, 1                   ; 0..639 -> 0..319
        cmp     cx, 310
        jb      .x
        mov     cx, 309
.x:     cmp     dx, 189
        jb      .y
        mov     dx, 188
.y:     imul    di, dx, 320
        add     di, cx
        mov     [where], di
        mov     dx, 3DAh
.end:   in      al, dx                  ; the retrace over
        test    al, 8
        jnz     .end
        call    grab
        mov     si, arrow               ; the pointer: non-zero bytes only
        mov     di, [where]
        mov     bx, 11
.row:   mov     cx, 10
.dot:   lodsb
        test    al, al
        jz      .skip
        mov     [es:di], al
.skip:  inc     di
        loop    .dot
        add     di, 310
        dec     bx
        jnz     .row
        mov     ah, 01h                 ; a key?
        int     16h
        jz      pass
        xor     ah, ah
        int     16h
        cmp     al, 27
        jne     pass
        mov     ax, 0003h
        int     10h
        ret

; Saves the 10x11 block of the screen at es:di in `under`.
grab:   push    di
        push    ds
        push    es
        pop     ds
        push    cs
        pop     es
        mov     si, di
        mov     di, under
        mov     bx, 11
.row:   mov     cx, 10
        rep     movsb
        add     si, 310
        dec     bx
        jnz     .row
        push    ds
        pop     es
        pop     ds
        pop     di
        ret

; Copies the 10x11 block at ds:si to es:di on the screen.
block:  mov     bx, 11
.row:   mov     cx, 10
        rep     movsb
        add     di, 310
        dec     bx
        jnz     .row
        ret

where:  dw      0
arrow:  db      15,0,0,0,0,0,0,0,0,0
        db      15,15,0,0,0,0,0,0,0,0
        db      15,15,15,0,0,0,0,0,0,0
        db      15,15,15,15,0,0,0,0,0,0
        db      15,15,15,15,15,0,0,0,0,0
        db      15,15,15,15,15,15,0,0,0,0
        db      15,15,15,15,15,15,15,0,0,0
        db      15,15,15,15,15,15,15,15,0,0
        db      15,15,15,15,15,0,0,0,0,0
        db      15,15,0,15,15,0,0,0,0,0
        db      15,0,0,0,15,15,0,0,0,0
under:  times 110 db 0
